// Recordings as float frames, through libsndfile: every container and encoding it reads (WAV
// with PCM 8 to 32 bits, float, double and WAVE_FORMAT_EXTENSIBLE, RF64, W64, AIFF, FLAC, Ogg),
// rates from 8000 to 384000, 1 to 8 channels, delivered in chunks so memory does not grow with
// the recording. With AudioWriter, the only code that uses libsndfile, which SndfileLibrary
// loads only when a recording is first read or written, so other runs start without it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "AudioFormat.h"
#include "FileStream.h"

namespace audio {

class AudioReader {
 public:
  // Opens path ("-" for standard input, where the format allows it). A file that cannot be
  // opened throws tape::FileError (Cannot open file "%s". %s); one that is no recording, or
  // one outside the rates and channel counts above, throws tape::Error with one line that
  // names it and says why.
  explicit AudioReader(const std::string& path);
  // Reads a recording held in memory (bytes must outlive the reader); name is used in messages.
  static AudioReader FromMemory(std::span<const std::uint8_t> bytes, const std::string& name);
  ~AudioReader();
  AudioReader(AudioReader&&) noexcept;
  AudioReader& operator=(AudioReader&&) noexcept;

  const AudioFormat& Format() const;
  // Reads up to out.size() / channels frames, interleaved; returns the frames read, 0 at the
  // end. A read error throws tape::FileError (Cannot read file ...).
  std::size_t Read(std::span<float> out);

  // The file being read, so that a destination can refuse to be it; zeros for memory or a pipe.
  tape::FileId Id() const;

 private:
  class Impl;
  explicit AudioReader(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace audio

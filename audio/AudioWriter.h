// Recordings written through libsndfile: 16-bit FLAC or WAVE, mono for "encode", as captured for
// "record --keep". libsndfile writes
// through a tape::FileStream (its virtual I/O), so every output file takes the same checked,
// safely replaced path as the rest of the program's files.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "FileStream.h"

namespace audio {

// The rates a FLAC stream can declare.
inline constexpr std::int32_t kFlacMinRate = 1;
inline constexpr std::int32_t kFlacMaxRate = 655350;

enum class WrittenContainer { Flac, Wave };

struct WrittenFormat {
  WrittenContainer container = WrittenContainer::Flac;
  std::int32_t sampleRate = 44100;
  int channels = 1;
};

class AudioWriter {
 public:
  // Creates path as a 16-bit mono FLAC file at sampleRate (kFlacMinRate to kFlacMaxRate, else
  // tape::Error), with options as FileStream::Create takes them. A file that cannot be created
  // throws tape::FileError.
  AudioWriter(const std::string& path, std::int32_t sampleRate,
              const tape::FileStream::CreateOptions& options = {});
  // The same for any container and channel count; a WAVE takes any positive rate.
  AudioWriter(const std::string& path, const WrittenFormat& format,
              const tape::FileStream::CreateOptions& options = {});
  ~AudioWriter();
  AudioWriter(AudioWriter&&) noexcept;
  AudioWriter& operator=(AudioWriter&&) noexcept;

  // Interleaved samples, a whole number of frames.
  void Write(std::span<const std::int16_t> samples);
  // Finishes the stream and the file; a failure here is a failed write like any other.
  void Close();

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace audio

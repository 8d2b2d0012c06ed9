// A recording's format as the reader found it: plain data, so that the reports and the web page
// can carry it without linking libsndfile.
#pragma once

#include <cstdint>
#include <string>

namespace audio {

struct AudioFormat {
  std::string container;  // "WAV", "FLAC", "AIFF", ...
  std::string encoding;   // "PCM 16-bit", "float", ...
  int sampleRate = 0;
  int channels = 0;
  // Frames the header announces; 0 when unknown (a pipe).
  std::uint64_t frames = 0;
  double Seconds() const { return sampleRate > 0 ? double(frames) / sampleRate : 0; }
};

}  // namespace audio

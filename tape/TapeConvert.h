// The engine's two operations. Each runs to its end on the caller's thread, keeps nothing
// between calls, and reports failure only by throwing a std::exception whose what() is the
// message for the user.
#pragma once

#include <cstdint>
#include <string>

namespace tape {

// Synthesises the ".m5" tape at source into a 16-bit mono PCM WAVE file at destination.
void M5ToWave(const std::string& source, const std::string& destination, bool fixChecksum,
              std::int32_t sampleRate);

// Demodulates the recording at source into an ".m5" tape at destination, through the
// intermediate files "sord1.tmp" and "sord2.tmp" in tempDirectory (with or without a final
// "/"; empty is the current directory).
void WaveToM5(const std::string& source, const std::string& destination, bool inverted,
              const std::string& tempDirectory);

// The same in the user's temporary directory, GetTempDirectory(): $TMPDIR, else /tmp.
void WaveToM5(const std::string& source, const std::string& destination, bool inverted);

}  // namespace tape

// The engine's two operations. Each runs to its end on the caller's thread, keeps nothing
// between calls, and reports failure only by throwing a std::exception whose what() is the
// message for the user.
#pragma once

#include <cstdint>
#include <string>

#include "Progress.h"

namespace tape {

// Synthesises the ".m5" tape at source into a 16-bit mono PCM WAVE file at destination.
void M5ToWave(const std::string& source, const std::string& destination, bool fixChecksum,
              std::int32_t sampleRate);
// The same, telling progress the fraction of the source read after every block and giving it
// the chance to stop the run while a slow source keeps it waiting (Progress.h). A stop leaves
// the destination as it was.
void M5ToWave(const std::string& source, const std::string& destination, bool fixChecksum,
              std::int32_t sampleRate, Progress progress);

// What "wave to m5" wrote: the bytes of blocks the tape holds, 0 when it found none.
struct TapeWritten {
  std::uint64_t bytes = 0;
  bool Empty() const { return bytes == 0; }
};

// Demodulates the recording at source into an ".m5" tape at destination, through the
// intermediate files "sord1.tmp" and "sord2.tmp" in tempDirectory (with or without a final
// "/"; empty is the current directory).
TapeWritten WaveToM5(const std::string& source, const std::string& destination, bool inverted,
                     const std::string& tempDirectory);

// The same in the user's temporary directory, GetTempDirectory(): $TMPDIR, else /tmp.
TapeWritten WaveToM5(const std::string& source, const std::string& destination, bool inverted);

// The same, telling progress after every chunk of each stage (the recording's pass counts for
// most of the run) and giving it the chance to stop the run, as M5ToWave does. A stop leaves the
// destination as it was; the intermediate files stay, as after any run.
TapeWritten WaveToM5(const std::string& source, const std::string& destination, bool inverted,
                     const std::string& tempDirectory, Progress progress);
TapeWritten WaveToM5(const std::string& source, const std::string& destination, bool inverted,
                     Progress progress);

}  // namespace tape

// "record": a tape decoded while a deck plays it into the sound card. The input is read a chunk
// at a time and fed to the tolerant decoder as it comes, each block handed on as it is settled;
// the recording stops when asked, after a number of seconds, or after a silence once a block
// was read, all three counted in frames of the recording, so that a device that no clock paces
// (a file) stops where a sound card would. Frames an overrun lost are fed as silence, so that
// the time line stays the tape's, and the stretch is told.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "DecodeOutcome.h"
#include "DecodeReport.h"
#include "ReplacementBatch.h"
#include "SoundDevice.h"

namespace deck {

enum class RecordStop { Asked, Seconds, Silence };

// Frames that never reached the decoder: the input overran there.
struct LostStretch {
  std::uint64_t startFrame = 0;
  std::uint64_t endFrame = 0;
  double startSeconds = 0;
  double endSeconds = 0;
};

// What the input is like now, for a level meter: every kMeterSeconds of the recording.
struct InputLevel {
  std::vector<double> peaksDbfs;  // per channel, since the last
  bool tapeSignal = false;        // tape signal came since the last
  double seconds = 0;             // recorded so far
  std::size_t blocks = 0;         // found so far
};
inline constexpr double kMeterSeconds = 0.1;

struct RecordRequest {
  device::SoundInput* input = nullptr;
  // What the user calls the input in messages: the device's name.
  std::string inputName;
  // The tape to write (".cas" at the end: a MAME cassette image, else ".m5"). Empty: named
  // after the first header block's program (convert::FileNameOf, ".m5"), given to named when that
  // block is settled; blocks before it wait until then.
  std::string tape;
  // The recording as it came, kept whatever becomes of the tape (".flac": FLAC, else WAVE);
  // empty: not kept. It takes its name as soon as the recording stops.
  std::string keep;
  std::optional<double> seconds;         // stop after this much recording
  std::optional<double> silenceSeconds;  // stop after this long without tape signal, once a
                                         // block was read
  // The tape's temporary waits here for the run's other outputs.
  tape::ReplacementBatch* batch = nullptr;
  // Asked after every chunk: true stops the recording as the end of its input would.
  std::function<bool()> stopRequested;
  // The name taken from the first header block, before anything is written under it. It may
  // throw to refuse the name, which ends the recording with that failure.
  std::function<void(const std::string& tape)> named;
  std::function<void(const decode::DecodedBlock&)> settled;
  std::function<void(const LostStretch&)> lost;
  std::function<void(const InputLevel&)> level;
};

struct RecordOutcome {
  convert::DecodeOutcome decoded;  // its blocks without their bytes (the tape has them)
  std::string tape;                // where it went
  RecordStop stop = RecordStop::Asked;
  std::vector<LostStretch> lost;
};

// Records until a stop, then writes the tape. No block found throws tape::Error naming the
// input (the kept recording is written all the same), as does a tape without -o whose
// recording held no header block. Device and file failures throw tape::Error.
RecordOutcome RecordTape(const RecordRequest& request);

}  // namespace deck

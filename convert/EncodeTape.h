// "encode": a tape image (".m5" or ".cas") synthesised into a recording. A WAVE comes out byte
// for byte as the exact "m5 to wave" writes it at the same rate and checksum setting; FLAC holds
// the same samples. The whole length is worked out before the first sample, so a WAVE header
// can go first and standard output works as well as a file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ReplacementBatch.h"

namespace convert {

enum class RecordingKind { Wave, Flac };

// By the name: ".flac" (any letter case) is FLAC, anything else (and "-") a WAVE.
RecordingKind RecordingKindForPath(const std::string& path);

struct RateRange {
  std::int32_t lowest = 0;
  std::int32_t highest = 0;
};
// The sample rates a kind of recording can hold.
RateRange RatesFor(RecordingKind kind);

struct EncodeRequest {
  std::string tape;
  std::string recording;  // "-" writes a WAVE to standard output
  std::int32_t sampleRate = 44100;
  bool fixChecksum = true;
  // When given, the recording is renamed into place only when the batch is committed.
  tape::ReplacementBatch* batch = nullptr;
};

struct EncodeOutcome {
  // A line for each block written other than whole and right: its checksum repaired, written
  // wrong, or the block truncated.
  std::vector<std::string> warnings;
  // Some block is in the recording damaged: truncated, or with a wrong checksum left so.
  bool damaged = false;
};

// A rate outside RatesFor throws tape::Error before anything is opened; a WAVE that would
// outgrow its header throws before anything is written, and so does a tape that is a recording
// (RecordingNotTapeError, from ReadTape). File failures throw tape::FileError; a failed write
// to standard output throws tape::Error.
EncodeOutcome EncodeTape(const EncodeRequest& request);

}  // namespace convert

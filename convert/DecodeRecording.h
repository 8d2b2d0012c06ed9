// The tolerant "recording to tape" operation: one recording read through the audio layer,
// decoded, and written as a tape image; the report comes back as data.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "AudioReader.h"
#include "DecodeOutcome.h"
#include "DecodeReport.h"
#include "RecordingDecoder.h"
#include "ReplacementBatch.h"

namespace convert {

struct DecodeRequest {
  std::string recording;  // "-" reads standard input
  std::string tape;       // ".cas" at the end writes a MAME cassette image, else ".m5"
  decode::ChannelMode channel = decode::ChannelMode::Auto;
  int channelIndex = 0;
  decode::PolarityMode polarity = decode::PolarityMode::Auto;
  bool dropBad = false;  // leave out blocks that are not good
  // When given, the tape is renamed into place only when the batch is committed, together
  // with the run's other outputs.
  tape::ReplacementBatch* batch = nullptr;
  // Called now and then with the fraction done (0 to 1; 0 when the length is unknown). It may
  // throw to stop the decoding (an interrupt): nothing is then written.
  std::function<void(double)> progress;
  // Called with each block, bytes and all, as soon as the decoder has settled it, in tape order.
  std::function<void(const decode::DecodedBlock&)> settled;
  // What the outcome keeps of each block. The reports need all but its bytes, which the tape
  // has; a caller that takes each block from settled needs none of it, and its memory then stays
  // flat however many blocks the recording holds. DecodeTakes keeps everything whatever this
  // says, since the merge needs the bytes.
  using Keep = KeepBlocks;
  Keep keep = Keep::AllButBytes;
};

// Decodes request.recording into request.tape and returns what was found. Each block is
// written as soon as it is found, so memory stays flat however long the recording; the tape
// takes the destination's name only once the whole recording has been read (see
// TapeWriter). No block found at all throws tape::Error naming the recording, and no tape is
// written. File failures throw tape::FileError.
DecodeOutcome DecodeRecording(const DecodeRequest& request);

// Decodes a recording without writing anything (for "info"); the blocks keep their bytes.
DecodeOutcome InspectRecording(const std::string& recording,
                               const std::function<void(double)>& progress = {});

}  // namespace convert

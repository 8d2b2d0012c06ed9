// The decode job: one recording, or several takes of one tape, read through the tolerant
// decoder into one tape image, with everything the front ends show of it in one result.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "DecodeJobResult.h"
#include "DecodeRecording.h"
#include "RecordingDecoder.h"
#include "ReplacementBatch.h"

namespace jobs {

// One recording of the tape, with how to read it.
struct TakeSource {
  std::string recording;  // "-" reads standard input
  decode::ChannelMode channel = decode::ChannelMode::Auto;
  int channelIndex = 0;
  decode::PolarityMode polarity = decode::PolarityMode::Auto;
};

struct DecodeJobRequest {
  std::vector<TakeSource> takes;  // one or more
  std::string tape;               // ".cas" at the end writes a MAME cassette image, else ".m5"
  bool dropBad = false;           // leave out blocks that are not good
  // When given, the tape takes its name only when the batch is committed, with the run's other
  // outputs.
  tape::ReplacementBatch* batch = nullptr;
  // Now and then, the fraction of take (from 0) done; may throw to stop the job (nothing is then
  // written).
  std::function<void(std::size_t take, double fraction)> progress;
  // Each block of take as soon as the decoder has settled it, in the take's order.
  std::function<void(std::size_t take, const decode::DecodedBlock& block)> settled;
  // What a lone recording's result keeps of each block (several takes keep all, for the merge):
  // a front end that shows no report asks for counts only, and its memory stays flat.
  convert::KeepBlocks keep = convert::KeepBlocks::AllButBytes;
};

// Decodes the takes into request.tape and returns what was found. A lone recording's tape is
// written as its blocks come; several takes are merged and written once all are in. Fails as
// DecodeRecording and DecodeTakes fail, writing nothing.
DecodeJobResult RunDecodeJob(const DecodeJobRequest& request);

}  // namespace jobs

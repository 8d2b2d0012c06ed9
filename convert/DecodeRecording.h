// The tolerant "recording to tape" operation: one recording read through the audio layer,
// decoded, and written as a tape image; the report comes back as data.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "AudioReader.h"
#include "DecodeReport.h"
#include "RecordingDecoder.h"

namespace convert {

struct DecodeRequest {
  std::string recording;  // "-" reads standard input
  std::string tape;       // ".cas" at the end writes a MAME cassette image, else ".m5"
  decode::ChannelMode channel = decode::ChannelMode::Auto;
  int channelIndex = 0;
  decode::PolarityMode polarity = decode::PolarityMode::Auto;
  bool dropBad = false;  // leave out blocks that are not good
  // Called now and then with the fraction done (0 to 1; 0 when the length is unknown).
  std::function<void(double)> progress;
};

struct DecodeOutcome {
  audio::AudioFormat recording;
  double seconds = 0;  // of what was actually read
  std::vector<decode::DecodedBlock> blocks;
  // Things the user should know that are not failures, one line each (e.g. blocks a ".cas"
  // cannot hold and that were left out).
  std::vector<std::string> warnings;
  std::size_t Good() const;
  std::size_t NotGood() const { return blocks.size() - Good(); }
};

// Decodes request.recording into request.tape and returns what was found. No block found at
// all throws tape::Error naming the recording, and no tape is written. File failures throw
// tape::FileError.
DecodeOutcome DecodeRecording(const DecodeRequest& request);

// Decodes a recording without writing anything (for "info").
DecodeOutcome InspectRecording(const std::string& recording,
                               const std::function<void(double)>& progress = {});

}  // namespace convert

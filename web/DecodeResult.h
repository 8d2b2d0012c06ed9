// What decoding in the page produced: one recording, or several takes of one tape merged as the
// command line merges them. The downloads (tape, report, labels) are all made from this.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "AudioFormat.h"
#include "DecodeJobResult.h"
#include "DecodeOutcome.h"
#include "TapeKind.h"

namespace web {

// A recording as the page read it; the format in the command line's words.
struct RecordingInfo {
  std::string file;
  audio::AudioFormat format;
};

// One take as decoded, named as the page names it.
struct TakeResult {
  std::string file;
  convert::DecodeOutcome outcome;
};

// Every take, merged when there are several, with the summary and the verdict: the decode
// job's result, as the command line has it.
using DecodeResult = jobs::DecodeJobResult;

struct TapeDownload {
  std::vector<std::uint8_t> bytes;
  std::vector<convert::LeftOutBlock> leftOut;  // blocks a ".cas" cannot hold
};

// The tape image of the blocks, as the command line writes it: every block in a ".m5"; in a
// ".cas" only those MAME loads.
TapeDownload TapeBytes(const std::vector<decode::DecodedBlock>& blocks, convert::TapeKind kind);

// One take as it is, or several merged (jobs::SettleTakes).
DecodeResult SettleTakes(std::vector<TakeResult> takes);

}  // namespace web

// The box the window shows after "recording to m5": "Done" when the tape is whole, otherwise
// a short summary that names the first few blocks that are not good and stretches of signal not
// read and says what the tape written does with them, the full list going into the box's
// details. The box stays a few
// lines high whatever the recording holds.
#pragma once

#include <string>

#include "DecodeRecording.h"
#include "FormView.h"
#include "TapeFile.h"

namespace app {

// How many blocks that are not good (and stretches not read) the summary names before it sends
// the reader on.
inline constexpr std::size_t kBlocksNamedInSummary = 5;

struct ResultMessage {
  MessageKind kind = MessageKind::Information;
  std::string text;
  std::string details;  // empty when there is nothing more to list
};

// e.g. "1 of 4 blocks is not good: block 3 (bad) at 0:07.10.\nThe tape holds it as it was
// read; ...", details "block 3  bad  at 0:07.10" a line for each such block.
ResultMessage DecodeResultMessage(const convert::DecodeOutcome& outcome, convert::TapeKind written);

}  // namespace app

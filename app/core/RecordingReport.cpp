#include "RecordingReport.h"

#include "MemoReport.h"
#include "TapeText.h"

namespace app {

std::vector<std::string> RecordingReportLines(const convert::DecodeOutcome& outcome) {
  report::MemoReport memo;
  // The memo names no file: the window shows the source beside it.
  report::FeedRecording({&memo}, "", outcome);
  return memo.Lines();
}

std::string TimeText(double seconds) {
  return report::TimeText(seconds);
}

std::string NotGoodWarning(const convert::DecodeOutcome& outcome) {
  const std::size_t notGood = outcome.NotGood();
  if (notGood == 0) return "";
  std::string text = std::to_string(notGood) + " of " +
                     report::Plural(outcome.found, "block", "blocks") +
                     (notGood == 1 ? " is" : " are") + " not good:";
  bool first = true;
  for (const decode::DecodedBlock& block : outcome.blocks) {
    if (block.Ok()) continue;
    text += std::string(first ? " " : ", ") + "block " + std::to_string(block.index + 1) + " (" +
            decode::StatusText(block.status) + ") at " + TimeText(block.startSeconds);
    first = false;
  }
  return text +
         ".\nThe tape holds them as they were read; the report lists every block. Another "
         "recording of the tape may read them better.";
}

}  // namespace app

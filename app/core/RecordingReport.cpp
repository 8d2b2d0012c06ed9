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

}  // namespace app

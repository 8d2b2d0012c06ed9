#include "RecordingReport.h"

#include "MemoReport.h"
#include "TapeText.h"

namespace app {

std::vector<std::string> RecordingReportLines(const jobs::DecodeJobResult& result) {
  report::MemoReport memo;
  // The memo names no file (it passes over the names): the window shows the source beside it.
  jobs::FeedResult(result, {&memo});
  return memo.Lines();
}

std::string TimeText(double seconds) {
  return report::TimeText(seconds);
}

}  // namespace app

// The window's memo of a decoded recording (and the lines a silent run prints): a line per
// block and per unread stretch, then the summary and the warnings.
#pragma once

#include <string>
#include <vector>

#include "Report.h"

namespace report {

class MemoReport : public Report {
 public:
  // `3  H "GAME"  31 bytes  good  at 1:02.35`, counted from 1.
  void Block(const decode::DecodedBlock& block) override;
  // `unread signal at 0:02.00 to 0:02.75`
  void Unread(const decode::UnreadStretch& stretch) override;
  void Recording(const RecordingEntry& recording) override;
  void Merged(const decode::MergedTape&) override {}
  // `4 blocks: 3 good, 1 not good (1 bad); WAV, 44100 Hz, 1 channel, 12.3 s`, then each warning.
  void Summary(const SummaryEntry& summary) override;

  const std::vector<std::string>& Lines() const { return lines_; }

 private:
  std::vector<std::string> lines_;
  std::string format_;
};

}  // namespace report

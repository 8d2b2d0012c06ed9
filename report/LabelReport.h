// An Audacity label track of one recording (File > Import > Labels): a line per block and per
// unread stretch, in order of time, so that a user can open the recording and jump to what
// failed. Valid UTF-8 whatever bytes a header's name holds.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "Report.h"
#include "TextSink.h"

namespace report {

class LabelReport : public Report {
 public:
  explicit LabelReport(TextSink& sink) : sink_(sink) {}

  void Recording(const RecordingEntry&) override {}
  // "0.100000\t0.512000\tblock 1 H GAME: good"; a block that is not good has its status in
  // capitals ("block 2 D: BAD") so that it stands out on the track.
  void Block(const decode::DecodedBlock& block) override;
  // "2.000000\t2.750000\tUNREAD"
  void Unread(const decode::UnreadStretch& stretch) override;
  void Merged(const decode::MergedTape&) override {}
  // Writes the track.
  void Summary(const SummaryEntry& summary) override;

 private:
  std::vector<std::pair<double, std::string>> labels_;  // start, line
  TextSink& sink_;
};

}  // namespace report

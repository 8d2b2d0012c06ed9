#include "Report.h"

namespace report {

std::vector<decode::DecodedBlock> MergedBlocks(const decode::MergedTape& merged) {
  std::vector<decode::DecodedBlock> blocks;
  blocks.reserve(merged.blocks.size());
  for (const decode::MergedBlock& block : merged.blocks) blocks.push_back(block.block);
  return blocks;
}

StatusCounts CountsOf(const convert::DecodeOutcome& outcome) {
  StatusCounts counts = CountStatuses(outcome.blocks, outcome.unread.size());
  // An outcome that kept only counts has no blocks to count.
  if (outcome.blocks.size() != outcome.found) {
    counts = StatusCounts{};
    counts.blocks = outcome.found;
    counts.good = outcome.good;
    counts.bad = outcome.found - outcome.good;
    counts.unread = outcome.unread.size();
  }
  return counts;
}

void FeedRecording(const std::vector<Report*>& reports, const std::string& file,
                   const convert::DecodeOutcome& outcome) {
  const StatusCounts counts = CountsOf(outcome);
  for (Report* report : reports) report->Recording({file, 0, 1, &outcome, counts});
  for (const decode::DecodedBlock& block : outcome.blocks) {
    for (Report* report : reports) report->Block(block);
  }
  for (const decode::UnreadStretch& stretch : outcome.unread) {
    for (Report* report : reports) report->Unread(stretch);
  }
  SummaryEntry summary;
  summary.counts = counts;
  summary.warnings = outcome.warnings;
  for (Report* report : reports) report->Summary(summary);
}

}  // namespace report

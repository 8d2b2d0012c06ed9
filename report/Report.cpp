/*
 * Walks the outcome of a decoding and replays it as calls on the reports, and works out the counts
 * those calls carry. A lone recording goes through FeedRecording, which builds its own summary.
 * Several takes go through FeedTakes, whose summary the caller passes in; TakesSummary builds one
 * from the merged tape.
 */
#include "Report.h"

#include <utility>

namespace report {

std::vector<decode::DecodedBlock> MergedBlocks(const decode::MergedTape& merged) {
  std::vector<decode::DecodedBlock> blocks;
  blocks.reserve(merged.blocks.size());
  for (const decode::MergedBlock& block : merged.blocks) blocks.push_back(block.block);
  return blocks;
}

StatusCounts CountsOf(const convert::DecodeOutcome& outcome) {
  // An outcome that kept only counts has no blocks to count.
  if (outcome.blocks.size() != outcome.found) {
    // Found 12 with an empty block list takes the stored tallies; with found 0 the sizes agree and
    // the empty list is counted, giving zeros.
    StatusCounts counts;
    counts.blocks = outcome.found;
    counts.good = outcome.good;
    counts.repaired = outcome.repaired;
    counts.bad = outcome.bad;
    counts.truncated = outcome.truncated;
    counts.unread = outcome.unread.size();
    return counts;
  }
  return CountStatuses(outcome.blocks, outcome.unread.size());
}

void FeedRecording(const std::vector<Report*>& reports, const std::string& file,
                   const convert::DecodeOutcome& outcome) {
  const StatusCounts counts = CountsOf(outcome);
  // The entry points at the caller's outcome, so a report that keeps the pointer must not outlive
  // it.
  for (Report* report : reports) report->Recording({file, 0, 1, &outcome, counts});
  // Each block reaches every report before the next one is fed.
  for (const decode::DecodedBlock& block : outcome.blocks) {
    for (Report* report : reports) report->Block(block);
  }
  for (const decode::UnreadStretch& stretch : outcome.unread) {
    for (Report* report : reports) report->Unread(stretch);
  }
  SummaryEntry summary;
  summary.counts = counts;
  summary.leftOut = outcome.leftOut;
  for (Report* report : reports) report->Summary(summary);
}

// Leaves Summary to the caller, so that further takes and Merged can follow.
void FeedTake(Report& to, const std::string& file, std::size_t take, std::size_t takes,
              const convert::DecodeOutcome& outcome) {
  to.Recording({file, take, takes, &outcome, CountsOf(outcome)});
  for (const decode::DecodedBlock& block : outcome.blocks) to.Block(block);
  for (const decode::UnreadStretch& stretch : outcome.unread) to.Unread(stretch);
}

void FeedTakeAlone(Report& to, const std::string& file, std::size_t take, std::size_t takes,
                   const convert::DecodeOutcome& outcome) {
  FeedTake(to, file, take, takes, outcome);
  // Only the counts are set: the merged fields and the left-out blocks stay empty.
  SummaryEntry own;
  own.counts = CountsOf(outcome);
  to.Summary(own);
}

SummaryEntry TakesSummary(const convert::TakesOutcome& outcome,
                          std::vector<convert::LeftOutBlock> leftOut) {
  SummaryEntry summary;
  summary.mergedUnread = outcome.unread;
  summary.counts = CountStatuses(MergedBlocks(outcome.merged), summary.mergedUnread.size());
  summary.goodPerTake = outcome.merged.goodPerTake;
  summary.leftOut = std::move(leftOut);
  return summary;
}

void FeedTakes(const std::vector<Report*>& reports, const std::vector<std::string>& files,
               const convert::TakesOutcome& outcome, const SummaryEntry& summary) {
  // One report gets the entire sequence before the next starts. files needs a name for each take,
  // as files[k] is read without a bounds check.
  for (Report* report : reports) {
    for (std::size_t k = 0; k < outcome.takes.size(); ++k) {
      FeedTake(*report, files[k], k, outcome.takes.size(), outcome.takes[k]);
    }
    report->Merged(outcome.merged);
    report->Summary(summary);
  }
}

}  // namespace report

#include "Report.h"

namespace report {

std::vector<decode::DecodedBlock> MergedBlocks(const decode::MergedTape& merged) {
  std::vector<decode::DecodedBlock> blocks;
  blocks.reserve(merged.blocks.size());
  for (const decode::MergedBlock& block : merged.blocks) blocks.push_back(block.block);
  return blocks;
}

std::vector<MergedUnread> UnaccountedStretches(const std::vector<convert::DecodeOutcome>& takes,
                                               const decode::MergedTape& merged) {
  std::vector<MergedUnread> left;
  for (std::size_t t = 0; t < takes.size(); ++t) {
    const std::vector<decode::DecodedBlock>& own = takes[t].blocks;
    // The take's k-th block is the k-th merged block it has a status in; a stretch between two
    // of its blocks is accounted for when a block it missed lies between them in the tape.
    std::vector<std::size_t> placeOf;  // merged position of the take's k-th block
    for (std::size_t m = 0; m < merged.blocks.size(); ++m) {
      const auto& inTake = merged.blocks[m].inTake;
      if (t < inTake.size() && inTake[t]) placeOf.push_back(m);
    }
    for (const decode::UnreadStretch& stretch : takes[t].unread) {
      std::size_t before = 0;  // the take's blocks that end before the stretch
      while (before < own.size() && own[before].endSample <= stretch.startSample) ++before;
      const std::size_t from = before == 0 || before > placeOf.size() ? 0 : placeOf[before - 1] + 1;
      const std::size_t to = before < placeOf.size() ? placeOf[before] : merged.blocks.size();
      bool accounted = false;
      for (std::size_t m = from; m < to && !accounted; ++m) {
        const auto& inTake = merged.blocks[m].inTake;
        accounted = t < inTake.size() && !inTake[t];
      }
      if (!accounted) left.push_back({t, stretch});
    }
  }
  return left;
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

/*
 * Tallies blocks by status in one pass and words the tally as a single line for the reports.
 */
#include "StatusCounts.h"

#include "TapeText.h"

namespace report {

StatusCounts CountStatuses(const std::vector<decode::DecodedBlock>& blocks,
                           std::size_t unreadStretches) {
  StatusCounts counts;
  // Taken from the list's size, not summed from the kinds: NotGood() is blocks less good, so it
  // covers repaired, bad and truncated together.
  counts.blocks = blocks.size();
  counts.unread = unreadStretches;
  for (const decode::DecodedBlock& block : blocks) {
    switch (block.status) {
      case decode::BlockStatus::Good:
        ++counts.good;
        break;
      case decode::BlockStatus::Repaired:
        ++counts.repaired;
        break;
      case decode::BlockStatus::Bad:
        ++counts.bad;
        break;
      case decode::BlockStatus::Truncated:
        ++counts.truncated;
        break;
    }
  }
  return counts;
}

std::string SummaryText(const StatusCounts& counts) {
  std::string line =
      Plural(counts.blocks, "block", "blocks") + ": " + std::to_string(counts.good) + " good";
  if (counts.NotGood() > 0) {
    std::string kinds;
    // Skips kinds with no blocks and puts a comma only between those shown: 1 bad and 2 truncated
    // give "1 bad, 2 truncated".
    const auto add = [&kinds](std::size_t count, const char* word) {
      if (count == 0) return;
      if (!kinds.empty()) kinds += ", ";
      kinds += std::to_string(count) + " " + word;
    };
    add(counts.bad, "bad");
    add(counts.repaired, "repaired");
    add(counts.truncated, "truncated");
    line += ", " + std::to_string(counts.NotGood()) + " not good (" + kinds + ")";
  }
  // A single one reads "; 1 stretch of signal unread".
  if (counts.unread > 0) {
    line += "; " + Plural(counts.unread, "stretch", "stretches") + " of signal unread";
  }
  return line;
}

}  // namespace report

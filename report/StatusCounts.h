// How many blocks of each status, and how many unread stretches: counted once per recording or
// merged tape, and read by every report and by the exit status.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "DecodeReport.h"

namespace report {

struct StatusCounts {
  std::size_t blocks = 0;
  std::size_t good = 0;
  std::size_t repaired = 0;
  std::size_t bad = 0;
  std::size_t truncated = 0;
  std::size_t unread = 0;  // stretches of signal no block accounts for

  // Repaired, bad or truncated: every block whose bytes may differ from the tape's.
  std::size_t NotGood() const { return blocks - good; }
};

StatusCounts CountStatuses(const std::vector<decode::DecodedBlock>& blocks,
                           std::size_t unreadStretches);

// "12 blocks: 11 good, 1 not good (1 bad); 1 unread stretch"
std::string SummaryText(const StatusCounts& counts);

}  // namespace report

// Where in the history a block is read once more: from a little before its leader, so that the
// filters of the stream that reads it have settled when it begins, to a little after its end.
#pragma once

#include <algorithm>
#include <cstdint>

#include "readings/CandidateBlock.h"

namespace decode {

// Streams that read again start this long before the leader.
inline constexpr double kPrerollSeconds = 0.05;

struct ReadAgainSpan {
  std::uint64_t from = 0;  // reduced frames, from the history's start or later
  std::uint64_t to = 0;
};

// The reduced frames (step samples of the recording, at rate, each) that reading is read again
// over.
inline ReadAgainSpan SpanOf(const CandidateBlock& reading, int step, double rate) {
  const auto perFrame = static_cast<std::uint64_t>(step);
  const double from = std::max(0.0, reading.leaderStart - kPrerollSeconds * rate);
  const double to = double(reading.block.endSample) + kPrerollSeconds * rate;
  return {static_cast<std::uint64_t>(from) / perFrame, static_cast<std::uint64_t>(to) / perFrame};
}

}  // namespace decode

// What the blocks settled so far say of the tape: where the last one ended, at what speed, and
// the speeds the recording's blocks were at. A leader no block came of is told as unread tape
// signal by what these say (a leader right after a block, at its speed, is the next block's).
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

#include "DecodeReport.h"

namespace decode {

// Blocks of one tape are at one speed within this fraction.
inline constexpr double kSameSpeed = 0.03;

// Whether speed a is speed b within the fraction within of it.
inline bool SpeedsAgree(double a, double b, double within) {
  return std::abs(a / b - 1) <= within;
}

class TapeSoFar {
 public:
  // Where the last block settled ends, in samples of the recording; 0 before any.
  double End() const { return end_; }
  // The speed of the block that ends there, in percent of nominal; 0 before any.
  double LastSpeed() const { return lastSpeed_; }
  // Whether a block of the recording was at this speed.
  bool AtTapeSpeed(double speedPercent) const {
    return std::any_of(speeds_.begin(), speeds_.end(),
                       [&](double speed) { return SpeedsAgree(speedPercent, speed, kSameSpeed); });
  }

  void Settled(const DecodedBlock& block) {
    if (double(block.endSample) >= end_) lastSpeed_ = block.speedPercent;
    if (!AtTapeSpeed(block.speedPercent)) speeds_.push_back(block.speedPercent);
    end_ = std::max(end_, double(block.endSample));
  }

 private:
  double end_ = 0;
  double lastSpeed_ = 0;
  std::vector<double> speeds_;  // each within kSameSpeed of one block settled
};

}  // namespace decode

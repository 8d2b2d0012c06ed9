#include "ToneMap.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "Signal.h"

namespace decode {

namespace {

// The band looked at: hum and DC out below, hiss above.
constexpr double kHighPassHz = 300;
constexpr double kLowPassHz = 6000;
// The envelope falls to a third in this long, and the trigger arms below and fires above this
// fraction of it, so that hiss between two tones does not make cycles.
constexpr double kEnvelopeSeconds = 0.01;
constexpr double kTrigger = 0.25;
// A cycle's length against the one before: within this factor of 1, 2 or a half.
constexpr double kRatioTolerance = 1.25;
// Lengths a cycle of frames can have at the speeds a deck runs, in nominal short periods.
constexpr double kShortestCycle = 0.55;
constexpr double kLongestCycle = 4.0;
// Over a window of this many cycles, frames have at least this many steady ones and this many
// changes of tone.
constexpr std::size_t kWindow = 32;
constexpr int kSteadyCycles = 27;
constexpr int kChanges = 4;
// Stretches less than this far apart are one.
constexpr double kMergeSeconds = 0.02;

bool Near(double q, double target) {
  return q < target * kRatioTolerance && q * kRatioTolerance > target;
}

}  // namespace

ToneMap::ToneMap(double rate, double scale)
    : scale_(scale),
      nominal_(rate / tape::kShortCycleHz),
      highPass_(std::exp(-2 * std::numbers::pi * kHighPassHz / rate)),
      lowPass_(std::exp(-2 * std::numbers::pi * std::min(kLowPassHz, 0.45 * rate) / rate)),
      decay_(std::exp(-1 / (kEnvelopeSeconds * rate))),
      mergeGap_(kMergeSeconds * rate) {
  rising_.window.resize(kWindow);
  falling_.window.resize(kWindow);
}

void ToneMap::Feed(const float* values, std::size_t n, std::size_t stride) {
  for (std::size_t i = 0; i < n; ++i, ++sample_) {
    const double x = values[i * stride];
    high_ = highPass_ * (high_ + x - previousIn_);
    previousIn_ = x;
    low_ = (1 - lowPass_) * high_ + lowPass_ * low_;
    const double y = low_;
    envelope_ = std::max(std::abs(y), envelope_ * decay_);
    const double threshold = kTrigger * envelope_;
    // A crossing counts where the signal crossed zero last before it passed the threshold on
    // the other side, so that hiss around zero makes none.
    if (side_ != 0 && (previous_ <= 0) != (y <= 0)) {
      zeroAt_ = double(sample_) - y / (y - previous_);
      zeroSeen_ = true;
    }
    if (y > threshold && side_ != 1) {
      if (side_ == -1 && zeroSeen_) Crossing(rising_, zeroAt_);
      side_ = 1;
      zeroSeen_ = false;
    } else if (y < -threshold && side_ != -1) {
      if (side_ == 1 && zeroSeen_) Crossing(falling_, zeroAt_);
      side_ = -1;
      zeroSeen_ = false;
    }
    previous_ = y;
  }
  if (open_ && double(sample_) - last_ > mergeGap_) Close();
}

void ToneMap::Crossing(Cycles& c, double at) {
  if (open_ && at - last_ > mergeGap_) Close();
  if (!c.crossed) {
    c.crossed = true;
    c.lastCrossing = at;
    return;
  }
  const double length = at - c.lastCrossing;
  const double start = c.lastCrossing;
  c.lastCrossing = at;
  const double r = length / nominal_;
  Judged judged{start, false, false};
  if (r >= kShortestCycle && r <= kLongestCycle && c.lastLength > 0) {
    const double q = length / c.lastLength;
    judged.change = Near(q, 2) || Near(q, 0.5);
    judged.steady = judged.change || Near(q, 1);
  }
  c.lastLength = length;
  Judged& slot = c.window[c.next];
  if (c.filled == kWindow) {
    c.steady -= slot.steady;
    c.changes -= slot.change;
  } else {
    ++c.filled;
  }
  slot = judged;
  c.steady += judged.steady;
  c.changes += judged.change;
  c.next = (c.next + 1) % kWindow;
  if (c.filled < kWindow || c.steady < kSteadyCycles || c.changes < kChanges) return;
  // The window's first cycle is the oldest held.
  const double from = c.window[c.next].start;
  if (open_) {
    last_ = std::max(last_, at);
  } else {
    open_ = true;
    first_ = from;
    last_ = at;
  }
}

void ToneMap::Close() {
  closed_.push_back({first_ * scale_, last_ * scale_});
  open_ = false;
}

void ToneMap::Finish() {
  if (open_) Close();
}

std::vector<SignalStretch> ToneMap::Take() {
  std::vector<SignalStretch> taken = std::move(closed_);
  closed_.clear();
  return taken;
}

}  // namespace decode

#include "maps/ToneMap.h"

#include <algorithm>
#include <array>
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
// Of the window's cycles, nearly all lie this close to the short length or twice it, the short
// length taken at this fraction of the way up the window's lengths (below half of them are
// short in any frames but a run of zeros)...
constexpr double kLengthTolerance = 1.2;
constexpr double kShortRank = 0.2;
constexpr int kTwoLengths = 29;
// ... at least this many of each...
constexpr int kEachLength = 3;
// ... and in no pattern that repeats every this many cycles or fewer, as the tones of a chord
// do. Frames repeat every ten cycles in a run of one byte; a run of the few bytes whose frames
// repeat sooner (0x55 every two) is taken for a chord.
constexpr std::size_t kLongestRepeat = tape::kFrameCycles - 1;
// ... with the start of this many frames in a row.
constexpr std::size_t kFramesSeen = 3;
// The window is judged every this many cycles.
constexpr int kJudgeEvery = 4;
// A stretch is frames only where at least this many windows were judged frames (some five
// frames' worth): frames give one every few cycles, a voice's harmonics now and then a few.
constexpr int kLeastWindows = 12;
// Stretches less than this far apart are one.
constexpr double kMergeSeconds = 0.02;

bool Near(double q, double target, double tolerance = kRatioTolerance) {
  return q < target * tolerance && q * tolerance > target;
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
  Front f = front_;
  for (std::size_t i = 0; i < n; ++i, ++sample_) {
    const double x = values[i * stride];
    f.high = highPass_ * (f.high + x - f.previousIn);
    f.previousIn = x;
    f.low = (1 - lowPass_) * f.high + lowPass_ * f.low;
    const double y = f.low;
    f.envelope = std::max(std::abs(y), f.envelope * decay_);
    const double threshold = kTrigger * f.envelope;
    // A crossing counts where the signal crossed zero last before it passed the threshold on
    // the other side, so that hiss around zero makes none.
    if (f.side != 0 && (f.previous <= 0) != (y <= 0)) {
      f.zeroAt = double(sample_) - y / (y - f.previous);
      f.zeroSeen = true;
    }
    if (y > threshold && f.side != 1) {
      if (f.side == -1 && f.zeroSeen) Crossing(rising_, f.zeroAt);
      f.side = 1;
      f.zeroSeen = false;
    } else if (y < -threshold && f.side != -1) {
      if (f.side == 1 && f.zeroSeen) Crossing(falling_, f.zeroAt);
      f.side = -1;
      f.zeroSeen = false;
    }
    f.previous = y;
  }
  front_ = f;
  if (open_ && double(sample_) - last_ > mergeGap_) Close();
}

void ToneMap::Skip(std::uint64_t at) {
  if (open_) Close();
  front_ = Front{};
  for (Cycles* c : {&rising_, &falling_}) {
    Cycles fresh;
    fresh.window.swap(c->window);
    std::fill(fresh.window.begin(), fresh.window.end(), Judged{});
    *c = std::move(fresh);
  }
  sample_ = std::max(sample_, at);
}

std::optional<double> ToneMap::OpenSince() const {
  if (!open_) return std::nullopt;
  return first_ * scale_;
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
  Judged judged{start, length, false, false};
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
  // Judged every few cycles only: a stretch's ends need no finer grain.
  if (++c.sinceJudged < kJudgeEvery) return;
  c.sinceJudged = 0;
  if (c.filled < kWindow || c.steady < kSteadyCycles || c.changes < kChanges || !Frames(c)) return;
  // The window's first cycle is the oldest held.
  const double from = c.window[c.next].start;
  ++windows_;
  if (open_) {
    last_ = std::max(last_, at);
  } else {
    open_ = true;
    first_ = from;
    last_ = at;
  }
}

bool ToneMap::Frames(const Cycles& c) {
  std::array<double, kWindow> lengths;
  for (std::size_t i = 0; i < kWindow; ++i) lengths[i] = c.window[i].length;
  std::array<double, kWindow> sorted = lengths;
  const auto rank = sorted.begin() + long(kShortRank * kWindow);
  std::nth_element(sorted.begin(), rank, sorted.end());
  const double shortLength = *rank;
  // Each cycle as a short (0), a long (1) or neither, oldest first.
  std::array<int, kWindow> kind;
  int shorts = 0, longs = 0;
  for (std::size_t i = 0; i < kWindow; ++i) {
    const double length = lengths[(c.next + i) % kWindow];
    kind[i] = Near(length, shortLength, kLengthTolerance)       ? 0
              : Near(length, 2 * shortLength, kLengthTolerance) ? 1
                                                                : -1;
    shorts += kind[i] == 0;
    longs += kind[i] == 1;
  }
  if (shorts + longs < kTwoLengths || shorts < kEachLength || longs < kEachLength) return false;
  for (std::size_t p = 1; p <= kLongestRepeat; ++p) {
    bool repeats = true;
    for (std::size_t i = 0; i + p < kWindow && repeats; ++i) repeats = kind[i] == kind[i + p];
    if (repeats) return false;
  }
  // Frames begin with a short and a long, a frame apart: a tone that now and then loses a
  // cycle (a chord beating, a comb filter) makes shorts and longs, but not there.
  constexpr std::size_t kFrame = tape::kFrameCycles;
  for (std::size_t o = 0; o + (kFramesSeen - 1) * kFrame + 1 < kWindow; ++o) {
    bool frames = true;
    for (std::size_t k = 0; k < kFramesSeen && frames; ++k) {
      frames = kind[o + k * kFrame] == 0 && kind[o + k * kFrame + 1] == 1;
    }
    if (frames) return true;
  }
  return false;
}

void ToneMap::Close() {
  if (windows_ >= kLeastWindows) closed_.push_back({first_ * scale_, last_ * scale_});
  open_ = false;
  windows_ = 0;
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

#include "maps/UnreadStretches.h"

#include <algorithm>
#include <cmath>

namespace decode {

UnreadStretches::UnreadStretches(double sampleRate) : rate_(sampleRate) {}

void UnreadStretches::Signal(const SignalStretch& stretch) {
  // Merged with those it overlaps, so that two channels' stretches of one signal are one.
  SignalStretch merged = stretch;
  std::vector<SignalStretch> kept;
  for (const SignalStretch& s : signal_) {
    if (s.last < merged.first || s.first > merged.last) {
      kept.push_back(s);
    } else {
      merged.first = std::min(merged.first, s.first);
      merged.last = std::max(merged.last, s.last);
    }
  }
  const auto at = std::lower_bound(
      kept.begin(), kept.end(), merged,
      [](const SignalStretch& a, const SignalStretch& b) { return a.first < b.first; });
  kept.insert(at, merged);
  signal_ = std::move(kept);
}

void UnreadStretches::Block(double first, double last) {
  blocks_.push_back({first - kBlockMargin * rate_, last + kBlockMargin * rate_});
}

void UnreadStretches::Judge(const SignalStretch& stretch) {
  // What is left of the stretch outside every block, piece by piece.
  std::vector<SignalStretch> spans = blocks_;
  std::sort(spans.begin(), spans.end(),
            [](const SignalStretch& a, const SignalStretch& b) { return a.first < b.first; });
  double from = stretch.first;
  const auto piece = [&](double first, double last) {
    if (last - first < kShortest * rate_) return;
    UnreadStretch u;
    u.startSample = static_cast<std::uint64_t>(std::max(0.0, std::round(first)));
    u.endSample = static_cast<std::uint64_t>(std::max(0.0, std::round(last)));
    u.startSeconds = first / rate_;
    u.endSeconds = last / rate_;
    unread_.push_back(u);
  };
  for (const SignalStretch& b : spans) {
    if (b.last <= from || b.first >= stretch.last) continue;
    if (b.first > from) piece(from, b.first);
    from = std::max(from, b.last);
  }
  if (from < stretch.last) piece(from, stretch.last);
}

void UnreadStretches::Settle(double horizon, double keepFrom) {
  std::size_t judged = 0;
  while (judged < signal_.size() && signal_[judged].last < horizon) Judge(signal_[judged++]);
  signal_.erase(signal_.begin(), signal_.begin() + long(judged));
  // Blocks that end before every stretch still to be judged can overlap none of them.
  if (!signal_.empty()) keepFrom = std::min(keepFrom, signal_.front().first);
  std::erase_if(blocks_, [&](const SignalStretch& b) { return b.last < keepFrom; });
}

void UnreadStretches::Finish() {
  for (const SignalStretch& s : signal_) Judge(s);
  signal_.clear();
  blocks_.clear();
}

std::vector<UnreadStretch> UnreadStretches::Take() {
  std::vector<UnreadStretch> taken = std::move(unread_);
  unread_.clear();
  return taken;
}

}  // namespace decode

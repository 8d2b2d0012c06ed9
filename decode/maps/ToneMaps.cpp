#include "maps/ToneMaps.h"

#include <algorithm>

namespace decode {

ToneMaps::ToneMaps(int channels, std::size_t width, double rate, int step)
    : width_(width), step_(static_cast<std::uint64_t>(step)) {
  for (int c = 0; c < channels; ++c) maps_.emplace_back(rate, double(step));
}

void ToneMaps::PassOver(std::uint64_t first, std::uint64_t last) {
  skips_.emplace_back(first, last + 1);
}

void ToneMaps::Map(const FrameHistory& history, std::uint64_t limit, bool twins,
                   UnreadStretches& unread) {
  limit = std::min(limit, history.End());
  if (mapped_ < history.Begin()) {
    // Older frames are gone: what they held goes unmapped.
    mapped_ = history.Begin();
    for (ToneMap& map : maps_) map.Skip(mapped_);
  }
  std::sort(skips_.begin(), skips_.end());
  const bool same = twins && maps_.size() == 2;
  const std::size_t fed = same ? 1 : maps_.size();
  std::size_t skip = 0;
  while (mapped_ < limit) {
    while (skip < skips_.size() && skips_[skip].second <= mapped_) ++skip;
    if (skip < skips_.size() && skips_[skip].first <= mapped_) {
      mapped_ = std::min(skips_[skip].second, history.End());
      for (ToneMap& map : maps_) map.Skip(mapped_);
      continue;
    }
    std::uint64_t stop = limit;
    if (skip < skips_.size()) stop = std::min(stop, skips_[skip].first);
    const float* values = nullptr;
    const float* peaks = nullptr;
    const std::size_t n = history.Read(mapped_, std::size_t(stop - mapped_), values, peaks);
    for (std::size_t c = 0; c < fed; ++c) maps_[c].Feed(values + c, n, width_);
    mapped_ += n;
  }
  if (same) maps_[1] = maps_[0];
  std::erase_if(skips_, [&](const auto& s) { return s.second <= mapped_; });
  Take(unread);
}

void ToneMaps::Finish(const FrameHistory& history, bool twins, UnreadStretches& unread) {
  Map(history, history.End(), twins, unread);
  for (ToneMap& map : maps_) map.Finish();
  Take(unread);
}

double ToneMaps::KeepFrom(double than) const {
  double keepFrom = std::min(than, double(mapped_ * step_));
  for (const ToneMap& map : maps_) {
    if (const std::optional<double> open = map.OpenSince()) keepFrom = std::min(keepFrom, *open);
  }
  return keepFrom;
}

void ToneMaps::Take(UnreadStretches& unread) {
  for (ToneMap& map : maps_) {
    for (const SignalStretch& s : map.Take()) unread.Signal(s);
  }
}

}  // namespace decode

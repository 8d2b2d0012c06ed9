/*
 * Keeps the latest frames in a ring, addressed by their absolute number: Extend makes room for the
 * caller to fill, and Read gives pointers into the same storage, which later frames overwrite.
 */
#include "FrameHistory.h"

#include <algorithm>
#include <stdexcept>

namespace decode {

// Capacity is rounded up to whole units, 1000 in units of 256 giving 1024, so successive runs of
// one unit never straddle the wrap.
FrameHistory::FrameHistory(std::size_t channels, std::size_t capacity, std::size_t unit,
                           bool withPeaks)
    : channels_(channels),
      capacity_((std::max<std::size_t>(capacity, 1) + unit - 1) / unit * unit),
      withPeaks_(withPeaks),
      values_(capacity_ * channels),
      peaks_(withPeaks ? capacity_ * channels : 0) {}

FrameHistory::Frames FrameHistory::Extend(std::size_t n) {
  const std::size_t at = static_cast<std::size_t>(end_ % capacity_);
  if (at + n > capacity_) throw std::logic_error("FrameHistory: a run of frames would wrap");
  end_ += n;
  held_ = std::min(capacity_, held_ + n);
  return {values_.data() + at * channels_, withPeaks_ ? peaks_.data() + at * channels_ : nullptr};
}

std::size_t FrameHistory::Read(std::uint64_t from, std::size_t max, const float*& values,
                               const float*& peaks) const {
  if (from < Begin() || from > end_) throw std::out_of_range("FrameHistory: frame not held");
  const std::size_t at = static_cast<std::size_t>(from % capacity_);
  // Stops at the ring's end, so fewer than max may come back and the rest needs another call.
  const std::size_t n =
      static_cast<std::size_t>(std::min<std::uint64_t>({end_ - from, max, capacity_ - at}));
  values = values_.data() + at * channels_;
  peaks = withPeaks_ ? peaks_.data() + at * channels_ : nullptr;
  return n;
}

}  // namespace decode

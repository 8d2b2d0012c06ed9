/*
 * Keeps the newest frames in a ring where a frame's place is its running number modulo the ring
 * size. Stage hands out room past the end, the caller fills it, and Publish moves the end over it
 * in the same order. Read gives pointers into the ring, not copies.
 */
#include "feed/FrameHistory.h"

#include <algorithm>
#include <stdexcept>

namespace decode {

namespace {

// One unit being read ahead while the next is written.
constexpr std::size_t kStagedUnits = 2;

}  // namespace

// Sizes round up to whole units: 1000 frames in units of 256 hold 1024, in a ring of 1536.
FrameHistory::FrameHistory(std::size_t channels, std::size_t capacity, std::size_t unit,
                           bool withPeaks)
    : channels_(channels),
      unit_(std::max<std::size_t>(unit, 1)),
      capacity_((std::max<std::size_t>(capacity, 1) + unit_ - 1) / unit_ * unit_),
      ring_(capacity_ + kStagedUnits * unit_),
      withPeaks_(withPeaks),
      values_(ring_ * channels),
      peaks_(withPeaks ? ring_ * channels : 0) {}

FrameHistory::Frames FrameHistory::Stage(std::size_t n) {
  const std::size_t at = static_cast<std::size_t>((end_ + staged_) % ring_);
  // The ring is a whole number of units, so a run inside one unit cannot wrap.
  if (at % unit_ + n > unit_) {
    throw std::logic_error("FrameHistory: a run of frames would cross a multiple of the unit");
  }
  if (staged_ + n > kStagedUnits * unit_) {
    throw std::logic_error("FrameHistory: more than two units staged");
  }
  staged_ += n;
  return {values_.data() + at * channels_, withPeaks_ ? peaks_.data() + at * channels_ : nullptr};
}

void FrameHistory::Publish(std::size_t n) {
  if (n > staged_) throw std::logic_error("FrameHistory: publishing frames not staged");
  end_ += n;
  // Once held_ reaches capacity_, Begin() moves on with the end and the oldest frames drop out.
  held_ = std::min(capacity_, held_ + n);
  staged_ -= n;
}

std::size_t FrameHistory::Read(std::uint64_t from, std::size_t max, const float*& values,
                               const float*& peaks) const {
  // Reading from End() itself is allowed and gives 0 frames.
  if (from < Begin() || from > end_) throw std::out_of_range("FrameHistory: frame not held");
  const std::size_t at = static_cast<std::size_t>(from % ring_);
  const std::size_t n =
      static_cast<std::size_t>(std::min<std::uint64_t>({end_ - from, max, ring_ - at}));
  values = values_.data() + at * channels_;
  peaks = withPeaks_ ? peaks_.data() + at * channels_ : nullptr;
  return n;
}

}  // namespace decode

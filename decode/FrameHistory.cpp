#include "FrameHistory.h"

#include <algorithm>
#include <stdexcept>

namespace decode {

FrameHistory::FrameHistory(std::size_t channels, std::size_t capacity, bool withPeaks)
    : channels_(channels),
      capacity_(std::max<std::size_t>(capacity, 1)),
      withPeaks_(withPeaks),
      values_(capacity_ * channels),
      peaks_(withPeaks ? capacity_ * channels : 0) {}

void FrameHistory::Append(const float* values, const float* peaks, std::size_t frames) {
  if (frames > capacity_) {
    // Only the newest fit.
    const std::size_t skip = frames - capacity_;
    end_ += skip;
    held_ = 0;
    values += skip * channels_;
    if (withPeaks_) peaks += skip * channels_;
    frames = capacity_;
  }
  while (frames > 0) {
    const std::size_t at = static_cast<std::size_t>(end_ % capacity_);
    const std::size_t n = std::min(frames, capacity_ - at);
    std::copy(values, values + n * channels_, values_.begin() + at * channels_);
    if (withPeaks_) std::copy(peaks, peaks + n * channels_, peaks_.begin() + at * channels_);
    values += n * channels_;
    if (withPeaks_) peaks += n * channels_;
    frames -= n;
    end_ += n;
    held_ = std::min(capacity_, held_ + n);
  }
}

std::size_t FrameHistory::Read(std::uint64_t from, std::size_t max, const float*& values,
                               const float*& peaks) const {
  if (from < Begin() || from > end_) throw std::out_of_range("FrameHistory: frame not held");
  const std::size_t at = static_cast<std::size_t>(from % capacity_);
  const std::size_t n =
      static_cast<std::size_t>(std::min<std::uint64_t>({end_ - from, max, capacity_ - at}));
  values = values_.data() + at * channels_;
  peaks = withPeaks_ ? peaks_.data() + at * channels_ : nullptr;
  return n;
}

}  // namespace decode

#include "LevelOverview.h"

#include <algorithm>

namespace decode {
namespace {

constexpr std::size_t kLanes = 8;

// The lowest and highest of count mono values, or of the means of count stereo frames, folded
// into low and high. Lanes of running extremes, each taken element by element, let the compiler
// vectorise without reordering any arithmetic: the result is what a plain loop gives.
void LowHighOf(const float* values, std::size_t count, std::size_t channels, float& low,
               float& high) {
  float lows[kLanes];
  float highs[kLanes];
  for (std::size_t j = 0; j < kLanes; ++j) lows[j] = low, highs[j] = high;
  std::size_t i = 0;
  for (; i + kLanes <= count; i += kLanes) {
    float lane[kLanes];
    if (channels == 1) {
      for (std::size_t j = 0; j < kLanes; ++j) lane[j] = values[i + j];
    } else {
      for (std::size_t j = 0; j < kLanes; ++j) {
        lane[j] = (values[2 * (i + j)] + values[2 * (i + j) + 1]) * 0.5f;
      }
    }
    for (std::size_t j = 0; j < kLanes; ++j) {
      lows[j] = lane[j] < lows[j] ? lane[j] : lows[j];
      highs[j] = lane[j] > highs[j] ? lane[j] : highs[j];
    }
  }
  for (; i < count; ++i) {
    const float value = channels == 1 ? values[i] : (values[2 * i] + values[2 * i + 1]) * 0.5f;
    lows[0] = value < lows[0] ? value : lows[0];
    highs[0] = value > highs[0] ? value : highs[0];
  }
  for (std::size_t j = 0; j < kLanes; ++j) {
    low = std::min(low, lows[j]);
    high = std::max(high, highs[j]);
  }
}

}  // namespace

LevelOverviewBuilder::LevelOverviewBuilder(int channels, double sampleRate)
    : channels_(static_cast<std::size_t>(std::max(1, channels))) {
  overview_.sampleRate = sampleRate;
}

void LevelOverviewBuilder::Feed(std::span<const float> interleaved) {
  const float scale = 1.0f / static_cast<float>(channels_);
  const std::size_t frames = interleaved.size() / channels_;
  std::size_t frame = 0;
  while (frame < frames) {
    if (overview_.bins.empty() || framesInLastBin_ == overview_.framesPerBin) {
      if (overview_.bins.size() == kMaxBins) MergePairs();
      if (overview_.bins.empty() || framesInLastBin_ == overview_.framesPerBin) {
        const float* first = &interleaved[frame * channels_];
        float sum = 0;
        for (std::size_t c = 0; c < channels_; ++c) sum += first[c];
        overview_.bins.push_back({sum * scale, sum * scale});
        framesInLastBin_ = 0;
      }
    }
    // The frames that go into the last bin, in one tight loop; mono and stereo, by far the most
    // common, in lanes the compiler can vectorise.
    const auto room = static_cast<std::size_t>(overview_.framesPerBin - framesInLastBin_);
    const std::size_t count = std::min(room, frames - frame);
    LevelBin& bin = overview_.bins.back();
    float low = bin.low;
    float high = bin.high;
    const float* values = &interleaved[frame * channels_];
    if (channels_ <= 2) {
      LowHighOf(values, count, channels_, low, high);
    } else {
      for (std::size_t i = 0; i < count; ++i) {
        float sum = 0;
        for (std::size_t c = 0; c < channels_; ++c) sum += values[i * channels_ + c];
        low = std::min(low, sum * scale);
        high = std::max(high, sum * scale);
      }
    }
    frame += count;
    framesInLastBin_ += count;
    overview_.frames += count;
    bin.low = low;
    bin.high = high;
  }
}

// Only ever called with every bin full, so the merged bins are whole and the new last one full.
void LevelOverviewBuilder::MergePairs() {
  std::vector<LevelBin>& bins = overview_.bins;
  for (std::size_t i = 0; i < bins.size() / 2; ++i) {
    bins[i] = {std::min(bins[2 * i].low, bins[2 * i + 1].low),
               std::max(bins[2 * i].high, bins[2 * i + 1].high)};
  }
  bins.resize(bins.size() / 2);
  overview_.framesPerBin *= 2;
  framesInLastBin_ = overview_.framesPerBin;
}

}  // namespace decode

#include "LevelOverview.h"

#include <algorithm>

namespace decode {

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
    // The frames that go into the last bin, in one tight loop.
    const auto room = static_cast<std::size_t>(overview_.framesPerBin - framesInLastBin_);
    const std::size_t end = frame + std::min(room, frames - frame);
    LevelBin& bin = overview_.bins.back();
    float low = bin.low;
    float high = bin.high;
    for (; frame < end; ++frame) {
      const float* values = &interleaved[frame * channels_];
      float sum = 0;
      for (std::size_t c = 0; c < channels_; ++c) sum += values[c];
      low = std::min(low, sum * scale);
      high = std::max(high, sum * scale);
      ++framesInLastBin_;
      ++overview_.frames;
    }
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

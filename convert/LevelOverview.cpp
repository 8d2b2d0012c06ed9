#include "LevelOverview.h"

#include <algorithm>

#include "stages/FourFloats.h"

namespace convert {
namespace {

using decode::FourFloats;
using decode::FourOf;
using decode::kFour;
using decode::LoadFour;

constexpr std::size_t kLanes = 8;

// The values, or the means of the stereo frames, from values on, four in a row.
template <std::size_t Channels>
FourFloats MeansOf(const float* values) {
  if constexpr (Channels == 1) {
    return LoadFour(values);
  } else {
    const FourFloats a = LoadFour(values);
    const FourFloats b = LoadFour(values + kFour);
    return (__builtin_shufflevector(a, b, 0, 2, 4, 6) + __builtin_shufflevector(a, b, 1, 3, 5, 7)) *
           0.5f;
  }
}

// The lowest and highest of count mono values, or of the means of count stereo frames, folded
// into low and high. Lanes of running extremes, each taken element by element (lane j the
// frames j, j + kLanes, j + 2 * kLanes, ...), vectorise without reordering any arithmetic.
template <std::size_t Channels>
void LowHighOf(const float* values, std::size_t count, float& low, float& high) {
  constexpr std::size_t kGroups = kLanes / kFour;
  FourFloats lows[kGroups];
  FourFloats highs[kGroups];
  for (std::size_t g = 0; g < kGroups; ++g) lows[g] = FourOf(low), highs[g] = FourOf(high);
  std::size_t i = 0;
  for (; i + kLanes <= count; i += kLanes) {
    for (std::size_t g = 0; g < kGroups; ++g) {
      const FourFloats lane = MeansOf<Channels>(values + Channels * (i + g * kFour));
      lows[g] = lane < lows[g] ? lane : lows[g];
      highs[g] = lane > highs[g] ? lane : highs[g];
    }
  }
  for (; i < count; ++i) {
    const float value = Channels == 1 ? values[i] : (values[2 * i] + values[2 * i + 1]) * 0.5f;
    lows[0][0] = value < lows[0][0] ? value : lows[0][0];
    highs[0][0] = value > highs[0][0] ? value : highs[0][0];
  }
  for (std::size_t j = 0; j < kLanes; ++j) {
    low = std::min(low, lows[j / kFour][j % kFour]);
    high = std::max(high, highs[j / kFour][j % kFour]);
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
    if (channels_ == 1) {
      LowHighOf<1>(values, count, low, high);
    } else if (channels_ == 2) {
      LowHighOf<2>(values, count, low, high);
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

}  // namespace convert

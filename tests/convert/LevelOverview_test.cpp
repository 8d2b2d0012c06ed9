// The overview of a recording's level: bounded in size however long the recording, the same
// however the frames are cut into chunks, and every bin's range covering its frames.
#include "LevelOverview.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using convert::LevelOverview;
using convert::LevelOverviewBuilder;

// Stereo frames whose mean is a slow ramp with a spike at frame spikeAt.
std::vector<float> Frames(std::size_t frames, std::size_t spikeAt) {
  std::vector<float> values;
  for (std::size_t i = 0; i < frames; ++i) {
    const float mean = i == spikeAt ? 0.9f : std::sin(float(i) * 0.001f) * 0.25f;
    values.push_back(mean + 0.1f);
    values.push_back(mean - 0.1f);
  }
  return values;
}

LevelOverview FedInChunks(const std::vector<float>& values, std::size_t chunkFrames) {
  LevelOverviewBuilder builder(2, 44100);
  for (std::size_t at = 0; at < values.size(); at += chunkFrames * 2) {
    const std::size_t n = std::min(chunkFrames * 2, values.size() - at);
    builder.Feed(std::span<const float>(values.data() + at, n));
  }
  return builder.Overview();
}

TEST(LevelOverview, SameWhateverTheChunksAndBoundedInSize) {
  for (const std::size_t frames :
       {std::size_t{1}, std::size_t{4095}, std::size_t{4097}, std::size_t{100003}}) {
    SCOPED_TRACE(frames);
    const std::vector<float> values = Frames(frames, frames / 3);
    const LevelOverview whole = FedInChunks(values, frames);
    EXPECT_EQ(whole.frames, frames);
    EXPECT_LE(whole.bins.size(), LevelOverviewBuilder::kMaxBins);
    EXPECT_GE(whole.bins.size() * 2, std::min<std::size_t>(frames, LevelOverviewBuilder::kMaxBins));
    // The bins cover every frame, the last perhaps partly.
    EXPECT_GE(whole.bins.size() * whole.framesPerBin, frames);
    EXPECT_LT((whole.bins.size() - 1) * whole.framesPerBin, frames);
    for (const std::size_t chunk : {std::size_t{1}, std::size_t{7}, std::size_t{4096}}) {
      const LevelOverview cut = FedInChunks(values, chunk);
      ASSERT_EQ(cut.bins.size(), whole.bins.size());
      EXPECT_EQ(cut.framesPerBin, whole.framesPerBin);
      for (std::size_t b = 0; b < cut.bins.size(); ++b) {
        EXPECT_EQ(cut.bins[b].low, whole.bins[b].low);
        EXPECT_EQ(cut.bins[b].high, whole.bins[b].high);
      }
    }
  }
}

TEST(LevelOverview, EachBinSpansTheLevelsOfItsFrames) {
  const std::size_t frames = 50000;
  const std::size_t spike = 31234;
  const std::vector<float> values = Frames(frames, spike);
  const LevelOverview overview = FedInChunks(values, 1000);
  for (std::size_t i = 0; i < frames; ++i) {
    const float mean = (values[2 * i] + values[2 * i + 1]) / 2;
    const convert::LevelBin& bin = overview.bins[i / overview.framesPerBin];
    ASSERT_LE(bin.low, mean) << i;
    ASSERT_GE(bin.high, mean) << i;
  }
  EXPECT_NEAR(overview.bins[spike / overview.framesPerBin].high, 0.9f, 1e-6);
}

}  // namespace

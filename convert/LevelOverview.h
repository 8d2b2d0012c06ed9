// A picture-sized summary of a recording's level over time, for the front ends that draw the
// recording with its blocks. Its size is bounded whatever the length, even where the length is
// not known in advance (standard input): when the bins fill up, neighbours are merged in pairs
// and each bin from then on spans twice as many frames.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace convert {

// The lowest and highest value of the channels' mean over a bin's frames (full scale is 1.0).
struct LevelBin {
  float low = 0;
  float high = 0;
};

struct LevelOverview {
  double sampleRate = 0;
  std::uint64_t frames = 0;        // of the whole recording
  std::uint64_t framesPerBin = 1;  // the last bin may hold fewer
  std::vector<LevelBin> bins;      // at most LevelOverviewBuilder::kMaxBins
};

class LevelOverviewBuilder {
 public:
  // Enough for a picture a few thousand pixels wide; halved at most to kMaxBins / 2 by merging.
  static constexpr std::size_t kMaxBins = 4096;

  LevelOverviewBuilder(int channels, double sampleRate);
  // The next frames, interleaved, in chunks of any size.
  void Feed(std::span<const float> interleaved);
  const LevelOverview& Overview() const { return overview_; }

 private:
  void MergePairs();

  std::size_t channels_;
  LevelOverview overview_;
  std::uint64_t framesInLastBin_ = 0;
};

}  // namespace convert

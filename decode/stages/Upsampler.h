// Raises the rate of a stream by a whole factor with cubic (Catmull-Rom) interpolation, for the
// edge detector at low recording rates: at 11025 Hz a short half-cycle is under two samples,
// too few for a trigger to tell a level step from a lost cycle. Each output lags its input by
// two samples, a fixed delay the edge detector is told of; the result is the same however the
// input is cut.
#pragma once

#include <cstddef>
#include <vector>

namespace decode {

class Upsampler {
 public:
  // factor of 1 passes the input through.
  explicit Upsampler(int factor);

  int Factor() const { return factor_; }
  // Input samples by which the output lags.
  static constexpr int kDelay = 2;

  // n values and their peaks in; n * Factor() of each out, into values and peaks.
  void Feed(const float* values, const float* peaks, std::size_t n, float* outValues,
            float* outPeaks);
  // Ends the input: the outputs between the last two inputs, Factor() of each.
  std::size_t Flush(float* outValues, float* outPeaks);

 private:
  int factor_;
  std::vector<float> weights_;  // four per output phase
  float history_[3] = {};       // the three inputs before the newest, oldest first
  float peak_[2] = {};
};

}  // namespace decode

#include "stages/Upsampler.h"

#include <algorithm>

namespace decode {

Upsampler::Upsampler(int factor) : factor_(std::max(1, factor)), weights_(4 * factor_) {
  for (int k = 0; k < factor_; ++k) {
    const float t = float(k) / float(factor_);
    const float t2 = t * t, t3 = t2 * t;
    float* w = &weights_[4 * k];
    w[0] = 0.5f * (-t3 + 2 * t2 - t);
    w[1] = 0.5f * (3 * t3 - 5 * t2 + 2);
    w[2] = 0.5f * (-3 * t3 + 4 * t2 + t);
    w[3] = 0.5f * (t3 - t2);
  }
}

void Upsampler::Feed(const float* values, const float* peaks, std::size_t n, float* outValues,
                     float* outPeaks) {
  float p0 = history_[0], p1 = history_[1], p2 = history_[2];
  float q0 = peak_[0], q1 = peak_[1];
  const float* w = weights_.data();
  for (std::size_t i = 0; i < n; ++i) {
    const float p3 = values[i];
    // Between p1 and p2, the inputs two and one before this one.
    for (int k = 0; k < factor_; ++k) {
      *outValues++ = w[4 * k] * p0 + w[4 * k + 1] * p1 + w[4 * k + 2] * p2 + w[4 * k + 3] * p3;
      *outPeaks++ = q0;
    }
    p0 = p1;
    p1 = p2;
    p2 = p3;
    q0 = q1;
    q1 = peaks[i];
  }
  history_[0] = p0;
  history_[1] = p1;
  history_[2] = p2;
  peak_[0] = q0;
  peak_[1] = q1;
}

std::size_t Upsampler::Flush(float* outValues, float* outPeaks) {
  // The last input held for one more: the span between the last two inputs comes out.
  const float last = history_[2];
  const float peak = peak_[1];
  Feed(&last, &peak, 1, outValues, outPeaks);
  return static_cast<std::size_t>(factor_);
}

}  // namespace decode

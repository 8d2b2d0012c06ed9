// Edges of a conditioned stream: a Schmitt trigger whose thresholds sit a fraction of the
// tracked envelope either side of the envelope's middle, so that a signal at -40 dBFS, a level
// that jumps by 12 dB, or a baseline still settling after a filter's step response all give
// their edges. Each edge is placed where the signal crossed the middle, interpolated between
// the two samples around it: at 11025 Hz a short cycle is only 3.5 samples long.
#pragma once

#include <cstddef>
#include <cstdint>

namespace decode {

struct Edge {
  double at = 0;  // in samples from the start of the recording
  bool rising = false;
  float peak = 0;  // largest magnitude of the unconditioned stream since the previous edge
};

class EdgeDetector {
 public:
  explicit EdgeDetector(double sampleRate);

  // conditioned and raw hold n samples of one stream, the first being sample number first.
  // onEdge(const Edge&) is called for every edge, in order.
  template <typename OnEdge>
  void Feed(const float* conditioned, const float* raw, std::size_t n, std::uint64_t first,
            OnEdge&& onEdge);

 private:
  // The envelope relaxes towards the signal with this time constant; a long half-cycle at 0.6
  // times nominal speed lasts about 0.53 ms, so the middle drifts little within one.
  static constexpr double kEnvelopeSeconds = 0.003;
  // Thresholds at this fraction of the half-amplitude either side of the middle.
  static constexpr float kHysteresis = 0.3f;
  // Below about -70 dBFS nothing is a signal: dither and rounding must not make edges.
  static constexpr float kFloor = 3e-4f;

  float release_;
  float hi_ = 0;
  float lo_ = 0;
  bool high_ = false;
  float previous_ = 0;   // previous sample minus the middle it was compared with
  double crossing_ = 0;  // where the signal last crossed the middle
  float peak_ = 0;
};

template <typename OnEdge>
void EdgeDetector::Feed(const float* conditioned, const float* raw, std::size_t n,
                        std::uint64_t first, OnEdge&& onEdge) {
  float hi = hi_, lo = lo_, previous = previous_, peak = peak_;
  bool high = high_;
  double crossing = crossing_;
  const float release = release_;
  for (std::size_t i = 0; i < n; ++i) {
    const float x = conditioned[i];
    const float magnitude = raw[i] < 0 ? -raw[i] : raw[i];
    peak = magnitude > peak ? magnitude : peak;
    const float mid = 0.5f * (hi + lo);
    float half = 0.5f * (hi - lo);
    half = half > kFloor ? half : kFloor;
    const float s = x - mid;
    if ((s < 0) != (previous < 0)) {
      // previous and s straddle the middle: the crossing lies previous / (previous - s) of the
      // way from the sample before to this one.
      crossing = double(first + i) - 1.0 + double(previous / (previous - s));
    }
    previous = s;
    if (high ? s < -kHysteresis * half : s > kHysteresis * half) {
      high = !high;
      onEdge(Edge{crossing, high, peak});
      peak = 0;
    }
    hi = x > hi ? x : hi + release * (x - hi);
    lo = x < lo ? x : lo + release * (x - lo);
  }
  hi_ = hi;
  lo_ = lo;
  previous_ = previous;
  peak_ = peak;
  high_ = high;
  crossing_ = crossing;
}

}  // namespace decode

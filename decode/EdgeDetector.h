// Edges of a conditioned stream: a Schmitt trigger around the middle of a tracked envelope, its
// thresholds a fraction of the envelope's height, so that a signal at -40 dBFS, one riding on
// DC or hum, or one whose level jumps by 12 dB gives its edges; and a level that stays across
// the middle for a good part of a short half-cycle flips the trigger whatever the envelope
// says, so that a sudden dip of 20 dB loses no cycle while the envelope catches up. Each edge is
// placed where the signal crossed the middle, interpolated between the two samples around it:
// at 11025 Hz a short cycle is only 3.5 samples long.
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
  // sampleRate is that of the samples fed; each stands for step samples of the recording.
  EdgeDetector(double sampleRate, int step = 1);

  // conditioned and raw hold n samples of one stream, the first being sample number first.
  // onEdge(const Edge&) is called for every edge, in order, its place counted in samples of the
  // recording.
  template <typename OnEdge>
  void Feed(const float* conditioned, const float* raw, std::size_t n, std::uint64_t first,
            OnEdge&& onEdge);

 private:
  // The envelope's top and bottom relax towards the signal by this time constant: a long
  // half-cycle at 0.6 times nominal speed lasts 0.53 ms, so the middle moves little within one.
  static constexpr double kEnvelopeSeconds = 0.001;
  // Thresholds at this fraction of the envelope either side of the middle.
  static constexpr float kHysteresis = 0.2f;
  // Below about -70 dBFS nothing is a signal: dither and rounding must not make edges.
  static constexpr float kFloor = 6e-5f;
  // Samples across the middle that flip the trigger anyway, as a fraction of a nominal short
  // cycle.
  static constexpr double kPersist = 0.25;

  float release_;
  int persist_;
  double step_;
  double centre_;  // where within its step a fed sample lies
  float top_ = 0;
  float bottom_ = 0;
  bool high_ = false;
  int across_ = 0;       // samples in a row on the other side of the middle
  float previous_ = 0;   // previous sample minus the middle it was compared with
  double crossing_ = 0;  // where the signal last crossed the middle
  float peak_ = 0;
};

template <typename OnEdge>
void EdgeDetector::Feed(const float* conditioned, const float* raw, std::size_t n,
                        std::uint64_t first, OnEdge&& onEdge) {
  float top = top_, bottom = bottom_, previous = previous_, peak = peak_;
  const float release = release_;
  bool high = high_;
  int across = across_;
  double crossing = crossing_;
  for (std::size_t i = 0; i < n; ++i) {
    const float x = conditioned[i];
    const float magnitude = raw[i] < 0 ? -raw[i] : raw[i];
    peak = magnitude > peak ? magnitude : peak;
    const float middle = 0.5f * (top + bottom);
    const float height = 0.5f * (top - bottom);
    const float s = x - middle;
    if ((s < 0) != (previous < 0)) {
      // previous and s straddle the middle: the crossing lies previous / (previous - s) of the
      // way from the sample before to this one.
      crossing = (double(first + i) - 1.0 + double(previous / (previous - s))) * step_ + centre_;
    }
    previous = s;
    const float size = s < 0 ? -s : s;
    const float threshold = kHysteresis * height > kFloor ? kHysteresis * height : kFloor;
    const bool other = high ? s < 0 : s > 0;
    across = other ? across + 1 : 0;
    if ((other && size > threshold) || (across >= persist_ && size > kFloor)) {
      high = !high;
      across = 0;
      onEdge(Edge{crossing, high, peak});
      peak = 0;
    }
    top = x > top ? x : top + release * (x - top);
    bottom = x < bottom ? x : bottom + release * (x - bottom);
  }
  top_ = top;
  bottom_ = bottom;
  previous_ = previous;
  peak_ = peak;
  high_ = high;
  across_ = across;
  crossing_ = crossing;
}

}  // namespace decode

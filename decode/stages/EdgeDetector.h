// Edges of a conditioned stream: a Schmitt trigger around the middle of a tracked envelope, its
// thresholds a fraction of the envelope's height, so that a signal at -40 dBFS, one riding on
// DC or hum, or one whose level jumps by 12 dB gives its edges; and a level that stays across
// the middle for a good part of a short half-cycle flips the trigger whatever the envelope
// says, so that a sudden dip of 20 dB loses no cycle while the envelope catches up. Each edge is
// placed where the signal crossed the middle, interpolated between the two samples around it
// (streams of slow recordings come upsampled: at 11025 Hz a short cycle is only 3.5 samples).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "stages/Conditioner.h"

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
  // ... or for a fraction of one, as after an upsampler: fed sample i lies at i * step + origin
  // in samples of the recording.
  EdgeDetector(double sampleRate, double step, double origin);

  // conditioned and raw hold n samples of one stream, the first being sample number first.
  // onEdge(const Edge&) is called for every edge, in order, its place counted in samples of the
  // recording; or onEdge(const Edge* edges, std::size_t count) for each batch of them.
  template <typename OnEdge>
  void Feed(const float* conditioned, const float* raw, std::size_t n, std::uint64_t first,
            OnEdge&& onEdge) {
    auto same = [](float x) { return x; };
    FeedConditioning(conditioned, raw, n, first, same, onEdge);
  }
  // ... the samples not yet conditioned, each passed through condition(float), which returns
  // it conditioned, on its way in: the filter's work and the trigger's, each a chain of
  // dependent steps, then overlap in the processor.
  template <typename Condition, typename OnEdge>
  void FeedConditioning(const float* values, const float* raw, std::size_t n, std::uint64_t first,
                        Condition& condition, OnEdge&& onEdge);

 private:
  // Edges are handed on a batch of samples at a time: a call made at every edge from inside the
  // loop would take the trigger's state, and the filter's, out of registers.
  static constexpr std::size_t kBatch = 256;
  // At most n edges of the n samples into edges; their count.
  template <typename Condition>
  std::size_t Scan(const float* values, const float* raw, std::size_t n, std::uint64_t first,
                   Condition& condition, Edge* edges);

  // The envelope's height shrinks by this time constant wherever the signal stays inside: a long
  // half-cycle at 0.6 times nominal speed lasts 0.53 ms, so the middle moves little within one.
  static constexpr double kEnvelopeSeconds = 0.001;
  // The middle follows the envelope by this time constant, and by this fraction of its pace
  // while the signal stays inside the envelope.
  static constexpr double kMiddleSeconds = 0.0003;
  static constexpr float kInsideSettle = 0.25f;
  // ... unless it is off by more than this fraction of the envelope's height.
  static constexpr float kFarOff = 0.8f;
  // Thresholds at this fraction of the envelope either side of the middle.
  static constexpr float kHysteresis = 0.2f;
  // Below about -70 dBFS nothing is a signal: dither and rounding must not make edges.
  static constexpr float kFloor = 6e-5f;
  // Samples across the middle that flip the trigger anyway, as a fraction of a nominal short
  // cycle.
  static constexpr double kPersist = 0.25;
  // A half-cycle swinging less than this fraction of the envelope's height from its middle.
  static constexpr float kDrop = 0.5f;

  float release_;
  float settle_;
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
  float middle_ = 0;
  float halfTop_ = 0;  // extremes of the conditioned stream since the last edge
  float halfBottom_ = 0;
};

template <typename Condition, typename OnEdge>
void EdgeDetector::FeedConditioning(const float* values, const float* raw, std::size_t n,
                                    std::uint64_t first, Condition& condition, OnEdge&& onEdge) {
  // Left unset: a batch holds only some tens of edges, and setting all its room for each would
  // cost more than finding them.
  union Batch {
    Batch() {}
    Edge edges[kBatch];
  } batch;
  for (std::size_t done = 0; done < n;) {
    const std::size_t m = std::min(n - done, kBatch);
    const std::size_t found =
        Scan(values + done, raw + done, m, first + done, condition, batch.edges);
    if constexpr (std::is_invocable_v<OnEdge, const Edge*, std::size_t>) {
      onEdge(static_cast<const Edge*>(batch.edges), found);
    } else {
      for (std::size_t e = 0; e < found; ++e) onEdge(batch.edges[e]);
    }
    done += m;
  }
}

template <typename Condition>
std::size_t EdgeDetector::Scan(const float* values, const float* raw, std::size_t n,
                               std::uint64_t first, Condition& condition, Edge* edges) {
  std::size_t found = 0;
  float top = top_, bottom = bottom_, previous = previous_, peak = peak_;
  const float release = release_;
  bool high = high_;
  int across = across_;
  double crossing = crossing_;
  float halfTop = halfTop_, halfBottom = halfBottom_;
  float centreLine = middle_;
  const float settle = settle_;
  // Copies too: a store to edges could, for all the compiler knows, change the members.
  const int persist = persist_;
  const double step = step_, centre = centre_;
  // A copy of its own, which no store to edges can touch, so that its state stays in registers.
  Condition filter = condition;
  if constexpr (SampleBehind<Condition>) {
    if (n > 0) filter.Begin(values[0]);
  }
  for (std::size_t i = 0; i < n; ++i) {
    float x;
    if constexpr (SampleBehind<Condition>) {
      x = i + 1 < n ? filter.Next(values[i + 1]) : filter.End();
    } else {
      x = filter(values[i]);
    }
    const float magnitude = raw[i] < 0 ? -raw[i] : raw[i];
    peak = magnitude > peak ? magnitude : peak;
    // The middle follows the envelope's only slowly, since at low rates the sampled peaks, and
    // so the envelope's sides, jump from cycle to cycle; but at once where it is far off, as
    // when a signal begins. Slower still while the signal stays inside the envelope: the side
    // renewed last is fresher than the other, so the envelope's own middle leans towards it
    // and, after a sudden drop, would carry the trigger's middle off the weaker signal.
    const float height = 0.5f * (top - bottom);
    const float off = 0.5f * (top + bottom) - centreLine;
    if (off > kFarOff * height || off < -kFarOff * height) {
      centreLine += off;
    } else {
      centreLine += (x > top || x < bottom ? settle : kInsideSettle * settle) * off;
    }
    const float middle = centreLine;
    const float s = x - middle;
    if ((s < 0) != (previous < 0)) {
      // previous and s straddle the middle: the crossing lies previous / (previous - s) of the
      // way from the sample before to this one.
      crossing = (double(first + i) - 1.0 + double(previous / (previous - s))) * step + centre;
    }
    previous = s;
    const float size = s < 0 ? -s : s;
    const float threshold = kHysteresis * height > kFloor ? kHysteresis * height : kFloor;
    const bool other = high ? s < 0 : s > 0;
    across = other ? across + 1 : 0;
    if ((other && size > threshold) || (across >= persist && size > kFloor)) {
      // A half-cycle that swung much less far than the envelope is a sudden drop of the level:
      // the envelope shrinks to it at once, about the same middle.
      const float swing = high ? halfTop - middle : middle - halfBottom;
      if (swing > 0 && swing < kDrop * height) {
        top = middle + swing;
        bottom = middle - swing;
      }
      halfTop = halfBottom = x;
      high = !high;
      across = 0;
      edges[found++] = Edge{crossing, high, peak};
      peak = 0;
    }
    halfTop = x > halfTop ? x : halfTop;
    halfBottom = x < halfBottom ? x : halfBottom;
    // The release shrinks the envelope about its middle: sides that decayed towards the
    // signal each at its own pace would carry the middle past a signal that just dipped.
    const float shrink = release * height;
    top = x > top ? x : top - shrink;
    bottom = x < bottom ? x : bottom + shrink;
  }
  top_ = top;
  bottom_ = bottom;
  previous_ = previous;
  middle_ = centreLine;
  halfTop_ = halfTop;
  halfBottom_ = halfBottom;
  peak_ = peak;
  high_ = high;
  across_ = across;
  crossing_ = crossing;
  condition = filter;
  return found;
}

}  // namespace decode

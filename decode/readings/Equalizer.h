// A filter fitted to one block of one recording: the taps that bring the stream, by least
// squares, as near as they can to the wave its frames say was recorded (one sine period per
// cycle, a short or a long one). What a head does to the tones, all-pass sections that turn the
// phase between them, a response that falls off near the short tone, is a filter too, and the
// fitted one undoes it as far as the hiss allows: it weighs the cycles' timing against the hiss
// it lets through. The frames it is fitted to come from a reading of the block that went wrong
// in places; a few wrong frames among many barely move a fit of a few dozen taps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "DecodeReport.h"
#include "readings/CandidateBlock.h"

namespace decode {

// The stream's samples to fit or filter: values[j] stands for reduced frame first + j, which
// spans step samples of the recording.
struct StreamStretch {
  std::span<const float> values;
  std::uint64_t first = 0;
  int step = 1;
  double sampleRate = 44100;  // of the recording
};

class Equalizer {
 public:
  // Fewer frames read cleanly than this say too little of the block's signal to fit to.
  static constexpr std::size_t kMinFrames = 16;

  // The taps for the block whose frames a reading with this polarity timed; none when they
  // are too few, or the stretch holds too little of them.
  static std::optional<Equalizer> Fit(const StreamStretch& stream,
                                      const std::vector<FrameTiming>& frames, Polarity polarity);

  // The stream filtered: out holds as many values as stream.values.
  void Apply(std::span<const float> values, std::span<float> out) const;

  std::span<const double> Taps() const { return taps_; }

 private:
  explicit Equalizer(std::vector<double> taps) : taps_(std::move(taps)) {}
  std::vector<double> taps_;  // out[j] = sum of taps_[k] * values[j + delay - k]
};

}  // namespace decode

#include "stages/Conditioner.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <type_traits>

namespace decode {

namespace {

// The low-pass stays this fraction of the rate below it, where the bilinear transform still
// keeps its shape.
constexpr double kHighestLowPass = 0.42;

// Bilinear-transform second-order sections (the audio-cookbook formulas) of quality q.
Conditioner::Section Design(double rate, double hz, double q, bool highPass) {
  const double w = 2 * std::numbers::pi * hz / rate;
  const double alpha = std::sin(w) / (2 * q);
  const double c = std::cos(w);
  const double a0 = 1 + alpha;
  const double k = highPass ? (1 + c) / 2 : (1 - c) / 2;
  return {k / a0, (highPass ? -2 * k : 2 * k) / a0, k / a0, -2 * c / a0, (1 - alpha) / a0};
}

// The sections of an even-order Butterworth filter: the poles' qualities, pair by pair.
void Butterworth(std::vector<Conditioner::Section>& into, double rate, double hz, int order,
                 bool highPass) {
  const int pairs = std::max(1, order / 2);
  for (int k = 1; k <= pairs; ++k) {
    const double q = 1 / (2 * std::cos((2 * k - 1) * std::numbers::pi / (4 * pairs)));
    into.push_back(Design(rate, hz, q, highPass));
  }
}

}  // namespace

Conditioner::Conditioner(double sampleRate, const Band& band) {
  if (band.highPassHz > 0) {
    Butterworth(sections_, sampleRate, band.highPassHz, band.highPassOrder, true);
  }
  Butterworth(sections_, sampleRate, std::min(band.lowPassHz, kHighestLowPass * sampleRate),
              band.lowPassOrder, false);
}

void Conditioner::Process(float* samples, std::size_t n) {
  const bool held = With([&](auto& filter) {
    if constexpr (SampleBehind<std::remove_reference_t<decltype(filter)>>) {
      if (n == 0) return;
      filter.Begin(samples[0]);
      for (std::size_t i = 1; i < n; ++i) samples[i - 1] = filter.Next(samples[i]);
      samples[n - 1] = filter.End();
    } else {
      for (std::size_t i = 0; i < n; ++i) samples[i] = filter(samples[i]);
    }
  });
  if (held) return;
  // Any other order, one section at a time over the samples.
  for (Section& f : sections_) {
    Cascade<1> one(&f);
    for (std::size_t i = 0; i < n; ++i) samples[i] = one(samples[i]);
    one.Save(&f);
  }
}

}  // namespace decode

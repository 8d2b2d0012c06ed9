#include "Conditioner.h"

#include <algorithm>
#include <cmath>
#include <numbers>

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

namespace {

// Two sections as the two lanes of one vector, the second a sample behind the first: lane 0
// takes sample i through the first section while lane 1 takes sample i - 1, which the first
// has just passed, through the second. Each lane does a section's arithmetic as it stands, so
// the result is that of the sections one after the other, in half the instructions.
using TwoDoubles = double __attribute__((vector_size(2 * sizeof(double))));

void RunPair(Conditioner::Section* s, float* samples, std::size_t n) {
  if (n == 0) return;
  const TwoDoubles b0{s[0].b0, s[1].b0}, b1{s[0].b1, s[1].b1}, b2{s[0].b2, s[1].b2};
  const TwoDoubles a1{s[0].a1, s[1].a1}, a2{s[0].a2, s[1].a2};
  TwoDoubles z1{s[0].z1, s[1].z1}, z2{s[0].z2, s[1].z2};
  // Sample 0 through the first section alone.
  double between;
  {
    const double x = samples[0];
    const double y = s[0].b0 * x + z1[0];
    z1[0] = s[0].b1 * x - s[0].a1 * y + z2[0];
    z2[0] = s[0].b2 * x - s[0].a2 * y;
    between = y;
  }
  for (std::size_t i = 1; i < n; ++i) {
    const TwoDoubles x{double(samples[i]), between};
    const TwoDoubles y = b0 * x + z1;
    z1 = b1 * x - a1 * y + z2;
    z2 = b2 * x - a2 * y;
    between = y[0];
    samples[i - 1] = static_cast<float>(y[1]);
  }
  // The last sample through the second section alone.
  {
    const double x = between;
    const double y = s[1].b0 * x + z1[1];
    z1[1] = s[1].b1 * x - s[1].a1 * y + z2[1];
    z2[1] = s[1].b2 * x - s[1].a2 * y;
    samples[n - 1] = static_cast<float>(y);
  }
  s[0].z1 = z1[0], s[0].z2 = z2[0], s[1].z1 = z1[1], s[1].z2 = z2[1];
}

}  // namespace

void Conditioner::Process(float* samples, std::size_t n) {
  if (sections_.size() == 2) return RunPair(sections_.data(), samples, n);
  const bool held = With([&](auto& cascade) {
    for (std::size_t i = 0; i < n; ++i) samples[i] = cascade(samples[i]);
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

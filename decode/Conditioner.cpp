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

// Transposed direct form II, every section in one pass over the samples; with the count known,
// the sections' states stay in registers.
template <std::size_t N>
void Run(Conditioner::Section* s, float* samples, std::size_t n) {
  Conditioner::Section f[N];
  std::copy(s, s + N, f);
  for (std::size_t i = 0; i < n; ++i) {
    double x = samples[i];
    for (std::size_t k = 0; k < N; ++k) {
      const double y = f[k].b0 * x + f[k].z1;
      f[k].z1 = f[k].b1 * x - f[k].a1 * y + f[k].z2;
      f[k].z2 = f[k].b2 * x - f[k].a2 * y;
      x = y;
    }
    samples[i] = static_cast<float>(x);
  }
  std::copy(f, f + N, s);
}

}  // namespace

void Conditioner::Process(float* samples, std::size_t n) {
  Section* s = sections_.data();
  switch (sections_.size()) {
    case 1:
      return Run<1>(s, samples, n);
    case 2:
      return Run<2>(s, samples, n);
    case 3:
      return Run<3>(s, samples, n);
    case 4:
      return Run<4>(s, samples, n);
    case 5:
      return Run<5>(s, samples, n);
    case 6:
      return Run<6>(s, samples, n);
    default:
      break;
  }
  // Any other order, one section at a time over the samples.
  for (Section& f : sections_) Run<1>(&f, samples, n);
}

}  // namespace decode

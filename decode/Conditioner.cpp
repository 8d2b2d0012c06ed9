#include "Conditioner.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace decode {

namespace {

// Bilinear-transform Butterworth sections (Q = 1/sqrt 2), the audio-cookbook formulas.
void Design(double rate, double hz, bool highPass, double& b0, double& b1, double& b2, double& a1,
            double& a2) {
  const double w = 2 * std::numbers::pi * hz / rate;
  const double alpha = std::sin(w) / std::numbers::sqrt2;
  const double c = std::cos(w);
  const double a0 = 1 + alpha;
  const double k = highPass ? (1 + c) / 2 : (1 - c) / 2;
  b0 = k / a0;
  b1 = (highPass ? -2 * k : 2 * k) / a0;
  b2 = k / a0;
  a1 = -2 * c / a0;
  a2 = (1 - alpha) / a0;
}

}  // namespace

Conditioner::Conditioner(double sampleRate, double highPassHz, double lowPassHz) {
  high_ = Section{1, 0, 0, 0, 0};
  if (highPassHz > 0)
    Design(sampleRate, highPassHz, true, high_.b0, high_.b1, high_.b2, high_.a1, high_.a2);
  Design(sampleRate, std::min(lowPassHz, 0.42 * sampleRate), false, low_.b0, low_.b1, low_.b2,
         low_.a1, low_.a2);
}

void Conditioner::Process(float* samples, std::size_t n) {
  // Transposed direct form II, both sections in one pass over the samples.
  Section h = high_;
  Section l = low_;
  for (std::size_t i = 0; i < n; ++i) {
    const double x = samples[i];
    const double y = h.b0 * x + h.z1;
    h.z1 = h.b1 * x - h.a1 * y + h.z2;
    h.z2 = h.b2 * x - h.a2 * y;
    const double v = l.b0 * y + l.z1;
    l.z1 = l.b1 * y - l.a1 * v + l.z2;
    l.z2 = l.b2 * y - l.a2 * v;
    samples[i] = static_cast<float>(v);
  }
  high_.z1 = h.z1;
  high_.z2 = h.z2;
  low_.z1 = l.z1;
  low_.z2 = l.z2;
}

}  // namespace decode

// The first stage of every candidate stream: a high-pass well below the 1575 Hz tone, which
// takes out DC and mains hum, and a low-pass above the 3150 Hz tone, which takes out the hiss
// that would otherwise move the edges. Both are second-order Butterworth sections in double
// precision, since at 384 kHz a 250 Hz pole sits too close to 1 for float coefficients.
#pragma once

#include <cstddef>

namespace decode {

class Conditioner {
 public:
  // lowPassHz is capped below the Nyquist limit of sampleRate; a highPassHz of 0 passes all.
  Conditioner(double sampleRate, double highPassHz, double lowPassHz);

  // Filters n samples in place.
  void Process(float* samples, std::size_t n);

 private:
  struct Section {
    double b0, b1, b2, a1, a2;
    double z1 = 0, z2 = 0;
  };
  Section high_;
  Section low_;
};

}  // namespace decode

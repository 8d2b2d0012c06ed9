// The first stage of every candidate stream: a high-pass well below the 1575 Hz tone, which
// takes out DC and mains hum with its harmonics, and a low-pass above the 3150 Hz tone, which
// takes out the hiss that would otherwise move the edges. Both are Butterworth filters of even
// order, cascades of second-order sections in double precision, since at 384 kHz a low pole
// sits too close to 1 for float coefficients.
#pragma once

#include <cstddef>
#include <vector>

namespace decode {

struct Band {
  double highPassHz = 0;  // 0 passes all
  int highPassOrder = 2;  // even, 2 or more
  double lowPassHz = 0;
  int lowPassOrder = 2;
};

class Conditioner {
 public:
  // lowPassHz is capped below the Nyquist limit of sampleRate.
  Conditioner(double sampleRate, const Band& band);
  Conditioner(double sampleRate, double highPassHz, double lowPassHz)
      : Conditioner(sampleRate, Band{highPassHz, 2, lowPassHz, 2}) {}

  // Filters n samples in place; the result is the same however the samples are cut.
  void Process(float* samples, std::size_t n);

  struct Section {
    double b0, b1, b2, a1, a2;
    double z1 = 0, z2 = 0;
  };

 private:
  std::vector<Section> sections_;
};

}  // namespace decode

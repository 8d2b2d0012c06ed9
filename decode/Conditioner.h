// The first stage of every candidate stream: a high-pass well below the 1575 Hz tone, which
// takes out DC and mains hum with its harmonics, and a low-pass above the 3150 Hz tone, which
// takes out the hiss that would otherwise move the edges. Both are Butterworth filters of even
// order, cascades of second-order sections in double precision, since at 384 kHz a low pole
// sits too close to 1 for float coefficients.
#pragma once

#include <algorithm>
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

  // N sections held by value, one sample at a time in transposed direct form II: with the
  // count known, their state stays in registers.
  template <std::size_t N>
  class Cascade {
   public:
    explicit Cascade(const Section* s) { std::copy(s, s + N, f_); }
    float operator()(float sample) {
      double x = sample;
      for (std::size_t k = 0; k < N; ++k) {
        const double y = f_[k].b0 * x + f_[k].z1;
        f_[k].z1 = f_[k].b1 * x - f_[k].a1 * y + f_[k].z2;
        f_[k].z2 = f_[k].b2 * x - f_[k].a2 * y;
        x = y;
      }
      return static_cast<float>(x);
    }
    void Save(Section* s) const { std::copy(f_, f_ + N, s); }

   private:
    Section f_[N];
  };

  // Calls body(cascade) with this filter's sections in a Cascade, for a caller that filters
  // each sample on its way into work of its own, and keeps the state it ends with. Returns
  // false, calling nothing, for more sections than it holds cascades for.
  template <typename Body>
  bool With(Body&& body);

 private:
  template <std::size_t N, typename Body>
  void WithCascade(Body& body) {
    Cascade<N> cascade(sections_.data());
    body(cascade);
    cascade.Save(sections_.data());
  }

  std::vector<Section> sections_;
};

template <typename Body>
bool Conditioner::With(Body&& body) {
  switch (sections_.size()) {
    case 1:
      WithCascade<1>(body);
      return true;
    case 2:
      WithCascade<2>(body);
      return true;
    case 3:
      WithCascade<3>(body);
      return true;
    case 4:
      WithCascade<4>(body);
      return true;
    case 5:
      WithCascade<5>(body);
      return true;
    case 6:
      WithCascade<6>(body);
      return true;
    default:
      return false;
  }
}

}  // namespace decode

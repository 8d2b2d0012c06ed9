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

// A filter whose output runs a sample behind its input, as Conditioner::Pair.
template <typename Filter>
concept SampleBehind = requires(Filter f, float v) {
  f.Begin(v);
  f.Next(v);
  f.End();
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

  // Two sections as the two lanes of one vector, the second a sample behind the first: lane 0
  // takes sample i through the first section while lane 1 takes sample i - 1, which the first
  // has just passed, through the second. Each lane does a section's arithmetic as it stands, so
  // the result is that of the sections one after the other, in half the instructions and half
  // the registers. A run of samples goes in by Begin(first), then Next(sample) for each of the
  // others, which gives the one before it, then End() for the last.
  class Pair {
   public:
    explicit Pair(const Section* s)
        : b0_{s[0].b0, s[1].b0},
          b1_{s[0].b1, s[1].b1},
          b2_{s[0].b2, s[1].b2},
          a1_{s[0].a1, s[1].a1},
          a2_{s[0].a2, s[1].a2},
          z1_{s[0].z1, s[1].z1},
          z2_{s[0].z2, s[1].z2} {}
    // The first sample of a run, through the first section alone.
    void Begin(float sample) {
      const double x = sample;
      const double y = b0_[0] * x + z1_[0];
      z1_[0] = b1_[0] * x - a1_[0] * y + z2_[0];
      z2_[0] = b2_[0] * x - a2_[0] * y;
      between_ = y;
    }
    // The next sample in, the one before it out.
    float Next(float sample) {
      const TwoDoubles x{double(sample), between_};
      const TwoDoubles y = b0_ * x + z1_;
      z1_ = b1_ * x - a1_ * y + z2_;
      z2_ = b2_ * x - a2_ * y;
      between_ = y[0];
      return static_cast<float>(y[1]);
    }
    // The last sample of the run out, through the second section alone.
    float End() {
      const double x = between_;
      const double y = b0_[1] * x + z1_[1];
      z1_[1] = b1_[1] * x - a1_[1] * y + z2_[1];
      z2_[1] = b2_[1] * x - a2_[1] * y;
      return static_cast<float>(y);
    }
    // Only between runs.
    void Save(Section* s) const {
      s[0].z1 = z1_[0], s[0].z2 = z2_[0], s[1].z1 = z1_[1], s[1].z2 = z2_[1];
    }

   private:
    using TwoDoubles = double __attribute__((vector_size(2 * sizeof(double))));
    TwoDoubles b0_, b1_, b2_, a1_, a2_;
    TwoDoubles z1_, z2_;
    double between_ = 0;  // the newest sample out of the first section
  };

  // Calls body(cascade) with this filter's sections in a Cascade, or for two in a Pair, for a
  // caller that filters each sample on its way into work of its own, and keeps the state it
  // ends with. Returns false, calling nothing, for more sections than it holds cascades for.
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
    case 2: {
      Pair pair(sections_.data());
      body(pair);
      pair.Save(sections_.data());
      return true;
    }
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

// The decoder's first stages, each fed whole, in chunks and a sample at a time (the same output
// whatever the cut), and what each is for: the conditioner's band, the upsampler's
// interpolation and delay, the edge detector's edges through a sudden drop of level.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <random>
#include <vector>

#include "Signal.h"
#include "stages/Conditioner.h"
#include "stages/EdgeDetector.h"
#include "stages/Upsampler.h"

namespace {

using Samples = std::vector<float>;

constexpr double kRate = 44100;

Samples Sine(double hz, double seconds, double amplitude = 0.5, double rate = kRate) {
  Samples x(static_cast<std::size_t>(seconds * rate));
  for (std::size_t i = 0; i < x.size(); ++i) {
    x[i] = static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * hz * double(i) / rate));
  }
  return x;
}

// A signal with something of everything: both tones, hum, noise, a step of level.
Samples Busy(std::size_t n) {
  std::mt19937 random(5);
  std::normal_distribution<float> noise(0, 0.05f);
  Samples x(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double t = double(i) / kRate;
    const double tone = std::sin(2 * std::numbers::pi * (i / 300 % 2 ? 1575 : 3150) * t);
    x[i] = static_cast<float>((i < n / 2 ? 0.6 : 0.06) * tone + 0.2 * std::sin(100 * t)) +
           noise(random);
  }
  return x;
}

// The cuts every stage is fed with: whole, in chunks of a few sizes, a sample at a time.
const std::vector<std::size_t> kCuts = {0, 4096, 1000, 37, 1};

std::vector<std::pair<std::size_t, std::size_t>> Pieces(std::size_t n, std::size_t cut) {
  std::vector<std::pair<std::size_t, std::size_t>> pieces;
  const std::size_t size = cut == 0 ? n : cut;
  for (std::size_t at = 0; at < n; at += size) pieces.emplace_back(at, std::min(size, n - at));
  return pieces;
}

double Rms(const Samples& x, std::size_t from) {
  double sum = 0;
  for (std::size_t i = from; i < x.size(); ++i) sum += double(x[i]) * x[i];
  return std::sqrt(sum / double(x.size() - from));
}

// Gain in dB of the conditioner's band at hz, once it has settled.
double GainDb(const decode::Band& band, double hz) {
  Samples x = Sine(hz, 0.2);
  decode::Conditioner(kRate, band).Process(x.data(), x.size());
  return 20 * std::log10(Rms(x, x.size() / 2) / (0.5 / std::numbers::sqrt2));
}

TEST(Conditioner, TheCutChangesNothing) {
  const Samples input = Busy(20000);
  for (const decode::Band band : {decode::Band{30, 2, 4000, 2}, decode::Band{800, 2, 4000, 8}}) {
    Samples whole = input;
    decode::Conditioner(kRate, band).Process(whole.data(), whole.size());
    for (std::size_t cut : kCuts) {
      Samples pieces = input;
      decode::Conditioner conditioner(kRate, band);
      for (auto [at, n] : Pieces(pieces.size(), cut)) conditioner.Process(pieces.data() + at, n);
      EXPECT_EQ(pieces, whole) << "cut " << cut;
    }
  }
}

TEST(Conditioner, PassesBothTonesAndTakesOutHumAndHiss) {
  struct Case {
    decode::Band band;
    double humDb;   // at most, at 300 Hz (hum's fifth and sixth harmonics)
    double hissDb;  // at most, at 8 kHz
  };
  const Case cases[] = {
      {{30, 2, 4000, 2}, 0, -10},
      {{800, 2, 4000, 8}, -15, -45},
      {{500, 2, 3600, 2}, -8, -15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.band.highPassHz);
    // Both tones at 0.65 to 1.3 times nominal speed come through within a few dB.
    for (double speed : {0.65, 1.0, 1.3}) {
      EXPECT_GT(GainDb(c.band, speed * tape::kLongCycleHz), -4.5) << speed;
      EXPECT_GT(GainDb(c.band, std::min(speed * tape::kShortCycleHz, 3600.0)), -4.5) << speed;
    }
    EXPECT_LT(GainDb(c.band, 300), c.humDb);
    EXPECT_LT(GainDb(c.band, 8000), c.hissDb);
  }
}

TEST(Conditioner, StaysStableAtTheHighestRate) {
  // At 384 kHz the poles lie close to 1; the band is still the band.
  Samples x = Sine(1575, 0.05, 0.5, 384000);
  decode::Conditioner(384000, decode::Band{800, 2, 4000, 8}).Process(x.data(), x.size());
  const double rms = Rms(x, x.size() / 2);
  EXPECT_GT(rms, 0.3);
  EXPECT_LT(rms, 0.4);
}

TEST(Upsampler, TheCutChangesNothingAndTheDelayIsAsStated) {
  for (int factor : {1, 3, 4}) {
    SCOPED_TRACE(factor);
    const Samples input = Sine(1000, 0.02, 0.5, 11025);
    Samples peaks(input.size());
    for (std::size_t i = 0; i < input.size(); ++i) peaks[i] = std::abs(input[i]);
    const auto run = [&](std::size_t cut) {
      decode::Upsampler up(factor);
      Samples values(input.size() * std::size_t(factor) + std::size_t(factor));
      Samples outPeaks(values.size());
      std::size_t out = 0;
      for (auto [at, n] : Pieces(input.size(), cut)) {
        up.Feed(input.data() + at, peaks.data() + at, n, values.data() + out,
                outPeaks.data() + out);
        out += n * std::size_t(factor);
      }
      out += up.Flush(values.data() + out, outPeaks.data() + out);
      values.resize(out);
      return values;
    };
    const Samples whole = run(0);
    for (std::size_t cut : kCuts) EXPECT_EQ(run(cut), whole) << "cut " << cut;
    if (factor == 1) continue;
    // Output k stands for input k / factor - kDelay: a sine at a tenth of the rate is followed
    // closely, in between the inputs too.
    double worst = 0;
    for (std::size_t k = 4 * std::size_t(factor); k < whole.size() - 4 * std::size_t(factor); ++k) {
      const double at = double(k) / factor - decode::Upsampler::kDelay;
      const double want = 0.5 * std::sin(2 * std::numbers::pi * 1000 * at / 11025);
      worst = std::max(worst, std::abs(whole[k] - want));
    }
    EXPECT_LT(worst, 0.01);
  }
}

std::vector<decode::Edge> Edges(const Samples& x, std::size_t cut) {
  decode::EdgeDetector detector(kRate);
  std::vector<decode::Edge> edges;
  Samples raw(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) raw[i] = std::abs(x[i]);
  for (auto [at, n] : Pieces(x.size(), cut)) {
    detector.Feed(x.data() + at, raw.data() + at, n, at,
                  [&](const decode::Edge& e) { edges.push_back(e); });
  }
  return edges;
}

TEST(EdgeDetector, TheCutChangesNothing) {
  const Samples input = Busy(20000);
  const auto whole = Edges(input, 0);
  ASSERT_GT(whole.size(), 100u);
  for (std::size_t cut : kCuts) {
    const auto pieces = Edges(input, cut);
    ASSERT_EQ(pieces.size(), whole.size()) << "cut " << cut;
    for (std::size_t i = 0; i < whole.size(); ++i) {
      EXPECT_EQ(pieces[i].at, whole[i].at);
      EXPECT_EQ(pieces[i].rising, whole[i].rising);
      EXPECT_EQ(pieces[i].peak, whole[i].peak);
    }
  }
}

// The edge detector fed the raw signal, each sample conditioned on its way in, against the
// signal conditioned first and then fed: the same edges, bit for bit, whatever the cut, for
// filters of one to six sections; beyond that the conditioner holds no cascade and says so.
TEST(EdgeDetector, ConditioningOnTheWayInIsConditioningFirst) {
  const Samples input = Busy(20000);
  Samples raw(input.size());
  for (std::size_t i = 0; i < input.size(); ++i) raw[i] = std::abs(input[i]);
  for (const decode::Band& band :
       {decode::Band{0, 2, 4000, 2}, decode::Band{30, 2, 4000, 2}, decode::Band{30, 4, 4000, 2},
        decode::Band{800, 2, 4000, 8}, decode::Band{30, 4, 4000, 8}}) {
    SCOPED_TRACE(band.highPassHz + band.lowPassOrder);
    for (std::size_t cut : kCuts) {
      decode::Conditioner first(kRate, band), onTheWay(kRate, band);
      decode::EdgeDetector plain(kRate), fused(kRate);
      std::vector<decode::Edge> want, got;
      Samples conditioned;
      for (auto [at, n] : Pieces(input.size(), cut)) {
        conditioned.assign(input.begin() + long(at), input.begin() + long(at + n));
        first.Process(conditioned.data(), n);
        plain.Feed(conditioned.data(), raw.data() + at, n, at,
                   [&](const decode::Edge& e) { want.push_back(e); });
        ASSERT_TRUE(onTheWay.With([&](auto& cascade) {
          fused.FeedConditioning(input.data() + at, raw.data() + at, n, at, cascade,
                                 [&](const decode::Edge& e) { got.push_back(e); });
        }));
      }
      ASSERT_GT(want.size(), 100u);
      ASSERT_EQ(got.size(), want.size()) << "cut " << cut;
      for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].at, want[i].at);
        EXPECT_EQ(got[i].rising, want[i].rising);
        EXPECT_EQ(got[i].peak, want[i].peak);
      }
    }
  }
  decode::Conditioner steep(kRate, decode::Band{30, 8, 4000, 8});
  bool called = false;
  EXPECT_FALSE(steep.With([&](auto&) { called = true; }));
  EXPECT_FALSE(called);
}

// Edges while the envelope settles on a signal that has just begun.
constexpr std::size_t kSettlingEdges = 10;

TEST(EdgeDetector, EdgesAlternateAtTheZeroCrossingsThroughADropOf20Db) {
  // A short-tone sine whose level falls by 20 dB halfway: every half-cycle gives one edge,
  // where the sine crosses zero, before the drop and after it.
  Samples x = Sine(tape::kShortCycleHz, 0.04);
  for (std::size_t i = x.size() / 2; i < x.size(); ++i) x[i] *= 0.1f;
  const auto edges = Edges(x, 0);
  const double half = kRate / tape::kShortCycleHz / 2;
  const std::size_t halves = static_cast<std::size_t>(double(x.size()) / half);
  EXPECT_GE(edges.size() + 3, halves);
  EXPECT_LE(edges.size(), halves);
  for (std::size_t i = 1; i < edges.size(); ++i) {
    EXPECT_NE(edges[i].rising, edges[i - 1].rising);
    // Crossings lie on multiples of the half period, once the envelope has settled.
    if (i < kSettlingEdges) continue;
    const double at = edges[i].at / half;
    EXPECT_NEAR(at, std::round(at), 0.05) << i;
  }
}

}  // namespace

// The synthesiser's fast paths against the plain definition of the signal: the closed-form
// accumulator (AdvanceHalfPeriod) against repeated subtraction (HalfPeriodSamples), and the
// remembered frames and leaders with their bulk-filled runs against the sample-by-sample
// reference rendering of whole tapes.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <span>
#include <utility>
#include <vector>

#include "LittleEndian.h"
#include "RandomTapes.h"
#include "Signal.h"
#include "StageFeeding.h"
#include "SynthesisReference.h"
#include "Synthesiser.h"
#include "WaveHeader.h"

namespace {

using testing_support::Bytes;

double ShortHalf(std::uint32_t rate) {
  return static_cast<double>(7u * rate) / 44100.0;
}

// Both ways from the same accumulator: the same count and the same double, bit for bit.
void ExpectSameStep(double accumulator, double length) {
  double plain = accumulator;
  double fast = accumulator;
  const std::uint64_t plainSamples = tape::HalfPeriodSamples(plain, length);
  const std::uint64_t fastSamples = tape::AdvanceHalfPeriod(fast, length);
  EXPECT_EQ(fastSamples, plainSamples)
      << std::hexfloat << "from " << accumulator << " by " << length;
  EXPECT_EQ(std::bit_cast<std::uint64_t>(fast), std::bit_cast<std::uint64_t>(plain))
      << std::hexfloat << "from " << accumulator << " by " << length << ": " << fast << " vs "
      << plain;
}

TEST(SynthesisEquivalenceTest, ClosedFormStepMatchesRepeatedSubtraction) {
  const double belowZero = std::nextafter(0.0, -1.0);
  const double aboveMinusOne = std::nextafter(-1.0, 0.0);
  const std::vector<double> accumulators = {
      0.0,   -0.0, -1.0,  aboveMinusOne,         belowZero,
      -0.25, -0.5, -0.75, -std::ldexp(1.0, -60), -0x1.5555555555555p-2};
  std::vector<double> lengths = {0.0,
                                 std::numeric_limits<double>::denorm_min(),
                                 std::ldexp(1.0, -60),
                                 ShortHalf(1),
                                 0.25,
                                 0.5,
                                 std::nextafter(1.0, 0.0),
                                 1.0,
                                 std::nextafter(1.0, 2.0),
                                 1.75,
                                 3.5,
                                 7.0,
                                 14.0,
                                 ShortHalf(48000),
                                 ShortHalf(tape::kMaxSampleRate),
                                 2 * ShortHalf(tape::kMaxSampleRate)};
  for (const double accumulator : accumulators) {
    // Lengths that bring the sum to just above, at and just below a whole number: the last
    // subtraction then starts from a tiny remainder (below half a unit of 1 when the whole
    // number is 0), from exactly 1, or from nearly 1.
    for (const double whole : {0.0, 1.0, 2.0, 7.0, 97392.0}) {
      const double exact = whole - accumulator;
      lengths.push_back(exact);
      lengths.push_back(std::nextafter(exact, 0.0));
      lengths.push_back(std::nextafter(exact, 1e9));
    }
  }
  for (const double accumulator : accumulators) {
    for (const double length : lengths) ExpectSameStep(accumulator, length);
  }

  // A sum that is itself tiny leaves a remainder below half a unit of 1: the one case where
  // the last subtraction rounds, here all the way to -1.
  double accumulator = std::nextafter(-0.25, 0.0);
  EXPECT_EQ(tape::AdvanceHalfPeriod(accumulator, 0.25), 1u);
  EXPECT_EQ(accumulator, -1.0);

  std::mt19937_64 random(20250611);
  std::uniform_real_distribution<double> anywhere(-1.0, 0.0);
  std::uniform_int_distribution<std::int32_t> usualRate(0, 200000);
  std::uniform_int_distribution<std::int32_t> anyRate(0, tape::kMaxSampleRate);
  for (int i = 0; i < 20000; ++i) {
    const double length = ShortHalf(static_cast<std::uint32_t>(usualRate(random)));
    ExpectSameStep(anywhere(random), random() % 2 ? length : 2 * length);
    // Accumulators at most a few units of the last place inside the ends of their range.
    double nearEnd = random() % 2 ? 0.0 : -1.0;
    for (int step = static_cast<int>(random() % 4); step > 0; --step) {
      nearEnd = std::nextafter(nearEnd, -0.5);
    }
    ExpectSameStep(nearEnd, length);
  }
  for (int i = 0; i < 100; ++i) {
    const double length = ShortHalf(static_cast<std::uint32_t>(anyRate(random)));
    ExpectSameStep(anywhere(random), random() % 2 ? length : 2 * length);
  }
}

// The accumulator as the synthesiser drives it: long runs of random short and long
// half-periods from 0, both ways in step, at rates below one sample a half-period, at the
// usual ones and at the largest.
TEST(SynthesisEquivalenceTest, ClosedFormFollowsWholeRunsOfHalfPeriods) {
  std::mt19937 random(7);
  std::vector<std::uint32_t> rates = {1, 2, 9, 3150, 6299, 6300, 6301, 11025, 22050, 44100, 48000};
  std::uniform_int_distribution<std::uint32_t> below(1, 6299);
  std::uniform_int_distribution<std::uint32_t> usual(6300, 200000);
  for (int i = 0; i < 20; ++i) rates.push_back(below(random));
  for (int i = 0; i < 20; ++i) rates.push_back(usual(random));
  for (const std::uint32_t rate : rates) {
    const double shortHalf = ShortHalf(rate);
    double plain = 0;
    double fast = 0;
    for (int i = 0; i < 20000; ++i) {
      const double length = random() % 2 ? shortHalf : 2 * shortHalf;
      const std::uint64_t plainSamples = tape::HalfPeriodSamples(plain, length);
      ASSERT_EQ(tape::AdvanceHalfPeriod(fast, length), plainSamples) << "rate " << rate;
      ASSERT_EQ(std::bit_cast<std::uint64_t>(fast), std::bit_cast<std::uint64_t>(plain))
          << "rate " << rate << ", half-period " << i;
    }
  }
  // The largest rate, where each half-period takes about 97392 steps of the plain loop.
  const double largest = ShortHalf(tape::kMaxSampleRate);
  double plain = 0;
  double fast = 0;
  for (int i = 0; i < 40; ++i) {
    const double length = i % 3 == 0 ? 2 * largest : largest;
    ASSERT_EQ(tape::AdvanceHalfPeriod(fast, length), tape::HalfPeriodSamples(plain, length));
    ASSERT_EQ(std::bit_cast<std::uint64_t>(fast), std::bit_cast<std::uint64_t>(plain));
  }
}

// The whole WAVE file, the header's place first and its bytes last, as M5ToWave writes them.
// Every buffer handed on before the last must be full, and none more than full.
Bytes Synthesise(const Bytes& tape, std::int32_t rate, bool fix, std::size_t bufferSamples) {
  tape::Synthesiser::Options options;
  options.bufferSamples = bufferSamples;
  const testing_support::Synthesised out = testing_support::Synthesise(tape, rate, fix, options);
  EXPECT_FALSE(out.tooLarge) << "rate " << rate;
  for (std::size_t k = 0; k < out.handOffs.size(); ++k) {
    if (k + 1 < out.handOffs.size()) {
      EXPECT_EQ(out.handOffs[k], 2 * bufferSamples) << "hand-off " << k << " at rate " << rate;
    } else {
      EXPECT_LE(out.handOffs[k], 2 * bufferSamples) << "last hand-off at rate " << rate;
    }
  }
  const auto header = tape::WaveHeader(static_cast<std::uint32_t>(rate),
                                       tape::kWaveHeaderSize + out.samples.size());
  Bytes wave(header.begin(), header.end());
  wave.insert(wave.end(), out.samples.begin(), out.samples.end());
  return wave;
}

// Blocks whose bytes, checksums included, come from a small alphabet, so that the same byte
// frame recurs from many accumulators: remembered frames are found, missed and replaced.
Bytes RepetitiveTape(std::mt19937& random, std::size_t blocks, unsigned alphabet) {
  testing_support::TapeRecipe recipe;
  recipe.blocks = blocks;
  recipe.maxData = 255;
  recipe.firstByte = 0x35;
  recipe.alphabet = alphabet;
  recipe.randomChecksumOneIn = 1;
  return testing_support::RandomTape(random, recipe);
}

TEST(SynthesisEquivalenceTest, RememberedFramesAndBulkRunsMatchThePlainRendering) {
  std::mt19937 random(11);
  struct Case {
    std::int32_t rate;
    int alphabet;
  } cases[] = {
      {0, 4},       // every segment empty
      {1, 2},       // no lead-in, no leader, half-periods far below a sample
      {1575, 3},    // a quarter sample a half-period: four accumulators, as many as are kept
      {3150, 2},    // half a sample: every other half-period writes nothing
      {6299, 5},    // just below one sample
      {6301, 5},    // just above: the accumulator hardly repeats
      {11025, 4},   // four accumulators
      {11029, 8},   // none repeats for long
      {22050, 2},   // two
      {44100, 3},   // one
      {48000, 6},   // many
      {100801, 3},  // runs longer than the 16 samples written without a loop
      {192000, 2},
  };
  // Buffers of one sample, of a few, of about a run, of a frame, and the default.
  const std::size_t buffers[] = {
      1, 3, 15, 17, 200, 4096, tape::Synthesiser::Options{}.bufferSamples};
  for (const Case& c : cases) {
    const Bytes tape = RepetitiveTape(random, c.rate > 50000 ? 3 : 12, c.alphabet);
    const bool fix = random() % 2 == 0;
    const Bytes expected = reference::Wave(tape, static_cast<std::uint32_t>(c.rate), fix);
    for (const std::size_t bufferSamples : buffers) {
      ASSERT_EQ(Synthesise(tape, c.rate, fix, bufferSamples), expected)
          << "rate " << c.rate << ", buffer " << bufferSamples << " samples";
    }
  }
}

// The sample limit stops the signal at the same run whether frames and leaders are written
// whole into a large buffer or run by run into a buffer of one sample.
TEST(SynthesisEquivalenceTest, LimitStopsAtTheSameRunWhateverTheBuffer) {
  std::mt19937 random(13);
  for (const std::int32_t rate : {11025, 44100, 48000}) {
    const Bytes tape = RepetitiveTape(random, 3, 3);
    std::uniform_int_distribution<std::uint64_t> limit(0, 3 * std::uint64_t(rate) / 10 + 2000);
    for (int i = 0; i < 30; ++i) {
      const std::uint64_t maxSamples = limit(random);
      std::uint64_t stoppedAt[2] = {0, 0};
      for (const std::size_t bufferSamples : {std::size_t{1}, std::size_t{1} << 17}) {
        tape::Synthesiser::Options options;
        options.bufferSamples = bufferSamples;
        options.maxSamples = maxSamples;
        tape::Synthesiser synthesiser(
            rate, [](const std::uint8_t*, std::size_t) {}, options);
        EXPECT_THROW(testing_support::FeedTape(synthesiser, tape, false), tape::WaveTooLarge)
            << "rate " << rate << ", limit " << maxSamples;
        EXPECT_LE(synthesiser.Samples(), maxSamples);
        stoppedAt[bufferSamples == 1 ? 0 : 1] = synthesiser.Samples();
      }
      EXPECT_EQ(stoppedAt[1], stoppedAt[0]) << "rate " << rate << ", limit " << maxSamples;
    }
  }
}

// Runs of one level, (level, length), of the samples handed on.
using Runs = std::vector<std::pair<std::uint16_t, std::uint64_t>>;

void AddRun(Runs& runs, std::uint16_t level, std::uint64_t length) {
  if (length == 0) return;
  if (!runs.empty() && runs.back().first == level) {
    runs.back().second += length;
  } else {
    runs.emplace_back(level, length);
  }
}

void AddSamples(Runs& runs, const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  const auto word = [bytes](std::size_t i) { return testing_support::ReadLe16(bytes, 2 * i); };
  const std::size_t samples = size / 2;
  for (std::size_t i = 0; i < samples;) {
    // Four samples at a time while they continue the current run.
    if (!runs.empty() && i + 4 <= samples && word(i) == runs.back().first &&
        word(i + 1) == word(i) && word(i + 2) == word(i) && word(i + 3) == word(i)) {
      runs.back().second += 4;
      i += 4;
      continue;
    }
    AddRun(runs, word(i), 1);
    ++i;
  }
}

// The largest rate makes a block of hundreds of millions of samples, too many to render one by
// one, so the signal is compared as runs: the synthesiser's output, and the plain definition
// with each half-period's samples counted by repeated subtraction.
TEST(SynthesisEquivalenceTest, LargestRateMatchesThePlainDefinitionAsRuns) {
  const std::int32_t rate = tape::kMaxSampleRate;
  const std::uint16_t high = 0x7FFF;
  const std::uint16_t low = 0x8000;
  for (const Bytes& tape : {Bytes{}, Bytes{'H', 1, 0x5A, 0x00}}) {
    Runs got;
    tape::Synthesiser synthesiser(
        rate, [&got](const std::uint8_t* data, std::size_t size) { AddSamples(got, data, size); });
    if (!tape.empty()) synthesiser.Block(tape.data(), tape.size(), true);
    synthesiser.Finish();

    Runs expected;
    if (!tape.empty()) {
      const double shortHalf = ShortHalf(static_cast<std::uint32_t>(rate));
      double accumulator = 0;
      std::uint16_t level = high;
      auto half = [&](double length) {
        const std::uint64_t samples = tape::HalfPeriodSamples(accumulator, length);
        AddRun(expected, level, samples);
        level = level == high ? low : high;
        return samples;
      };
      auto cycle = [&](double length) { return half(length) + half(length); };
      const std::uint64_t tenth = static_cast<std::uint64_t>(rate) / 10;
      AddRun(expected, high, tenth);
      level = low;
      for (std::uint64_t leader = 0; leader < tenth;) leader += cycle(shortHalf);
      // The checksum repaired: 0x5A.
      for (const std::uint8_t byte : Bytes{'H', 1, 0x5A, 0x5A}) {
        cycle(shortHalf);
        cycle(2 * shortHalf);
        for (int bit = 0; bit < 8; ++bit) cycle((byte >> bit) & 1 ? shortHalf : 2 * shortHalf);
      }
      cycle(shortHalf);
      // rate / 10 = 61356675.6 rounds up.
      AddRun(expected, level, tenth + 1);
    }
    EXPECT_EQ(got, expected) << "tape of " << tape.size() << " bytes";
    std::uint64_t total = 0;
    for (const auto& run : got) total += run.second;
    EXPECT_EQ(total, synthesiser.Samples());
  }
}

}  // namespace

/*
 * Checks the streamed output of tape::Synthesiser byte for byte against reference::Wave, which
 * returns a whole file in one call. Synthesise runs a tape through the synthesiser and gives back
 * the sample bytes, the sample count and the size of each hand-over, so one run is judged on both
 * content and buffering. Buffer options and limits count samples, while hand-overs count bytes, at
 * two bytes a sample. The generators have fixed seeds, so a failure recurs on the next run.
 */
#include "Synthesiser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "RandomTapes.h"
#include "StageFeeding.h"
#include "SynthesisReference.h"
#include "WaveHeader.h"

namespace {

using testing_support::Bytes;
using testing_support::Synthesise;
using testing_support::Synthesised;

// The synthesiser hands on bare samples while the reference includes the header, so one is put in
// front before comparing. Its size argument is that of the whole file in bytes, header included.
Bytes WithHeader(std::int32_t rate, const Bytes& samples) {
  const auto header =
      tape::WaveHeader(static_cast<std::uint32_t>(rate), tape::kWaveHeaderSize + samples.size());
  Bytes wave(header.begin(), header.end());
  wave.insert(wave.end(), samples.begin(), samples.end());
  return wave;
}

// Buffers from one sample to more than a block, handing on only full ones before the end.
TEST(SynthesiserTest, MatchesThePlainDefinitionOnRandomTapesAndRates) {
  std::mt19937 random(20240611);
  std::vector<std::int32_t> rates = {0,     1,     2,     9,     10,    11,     100,
                                     3150,  6299,  6300,  6301,  11025, 11029,  11035,
                                     22050, 44100, 48000, 96000, 99999, 192000, 1234567};
  std::uniform_int_distribution<std::int32_t> small(1, 7000);
  std::uniform_int_distribution<std::int32_t> medium(7001, 200000);
  for (int i = 0; i < 100; ++i) rates.push_back(small(random));
  for (int i = 0; i < 40; ++i) rates.push_back(medium(random));

  std::uniform_int_distribution<std::size_t> smallBuffer(1, 5000);
  std::uniform_int_distribution<std::size_t> anyBuffer(1, 70000);
  for (const std::int32_t rate : rates) {
    // The sample count grows with the rate, so rates above 100000 get smaller tape limits, which
    // bounds the work per rate.
    const bool large = rate > 100000;
    const Bytes tape = testing_support::AnyTape(random, large ? 3 : 8, large ? 12 : 255);
    const bool fix = random() % 2 == 0;
    tape::Synthesiser::Options options;
    options.bufferSamples = random() % 2 ? smallBuffer(random) : anyBuffer(random);
    const Synthesised out = Synthesise(tape, rate, fix, options);

    ASSERT_FALSE(out.tooLarge) << "rate " << rate;
    EXPECT_EQ(out.samples.size(), 2 * out.counted) << "rate " << rate;
    ASSERT_EQ(WithHeader(rate, out.samples),
              reference::Wave(tape, static_cast<std::uint32_t>(rate), fix))
        << "rate " << rate << ", fix " << fix << ", tape of " << tape.size() << " bytes";
    // Only full buffers leave before the end.
    for (std::size_t k = 0; k + 1 < out.handOffs.size(); ++k) {
      // The loop condition is k + 1 < size() because size() - 1 would wrap round on an empty list.
      // The last hand-over is left out, as it may be partial.
      ASSERT_EQ(out.handOffs[k], 2 * options.bufferSamples) << "rate " << rate;
    }
  }
}

// A shorter first buffer (the header's place in a file) moves where later hand-overs fall,
// never a sample: the first is that long, every other before the last a whole buffer.
TEST(SynthesiserTest, ShorterFirstBufferKeepsTheSamplesAndFullBuffersAfterIt) {
  std::mt19937 random(20261218);
  struct Case {
    std::int32_t rate;
    std::size_t buffer;
    // In samples, like buffer: 131050 is 131072 less 22, the room that a 44-byte header takes at
    // two bytes a sample.
    std::size_t first;
    std::size_t firstHanded;  // what the first hand-over holds, the option clamped
  } cases[] = {
      {44100, 131072, 131050, 131050},  // as the file writer sets it
      {44100, 4096, 1, 1},
      {22050, 300, 299, 299},
      {11025, 17, 17, 17},
      {48000, 64, 1000, 64},  // more than a buffer: a whole one
      {192000, 4096, 22, 22},
  };
  for (const Case& c : cases) {
    // Enough blocks for three hand-overs of the largest buffer.
    testing_support::TapeRecipe recipe;
    // At 44100 a four-byte block gives 14154 samples, so 24 of them give 339696, past the 262122
    // that the first two buffers of the largest case hold.
    recipe.blocks = 24;
    recipe.fullBlockOneIn = 4;
    recipe.randomChecksumOneIn = 3;
    const Bytes tape = testing_support::RandomTape(random, recipe);
    const bool fix = random() % 2 == 0;
    tape::Synthesiser::Options options;
    options.bufferSamples = c.buffer;
    options.firstBufferSamples = c.first;
    const Synthesised out = Synthesise(tape, c.rate, fix, options);

    ASSERT_FALSE(out.tooLarge) << "rate " << c.rate;
    const Bytes wave = reference::Wave(tape, static_cast<std::uint32_t>(c.rate), fix);
    // Must come before std::equal, which reads as many bytes from wave as out.samples holds and
    // would run past its end if wave were shorter.
    ASSERT_EQ(out.samples.size() + tape::kWaveHeaderSize, wave.size()) << "rate " << c.rate;
    ASSERT_TRUE(
        std::equal(out.samples.begin(), out.samples.end(), wave.begin() + tape::kWaveHeaderSize))
        << "rate " << c.rate << ", buffer " << c.buffer << ", first " << c.first;
    // With fewer than three hand-overs the loop below would have no middle one to check and would
    // pass without testing anything.
    ASSERT_GE(out.handOffs.size(), 3u) << "rate " << c.rate << ", buffer " << c.buffer;
    EXPECT_EQ(out.handOffs.front(), 2 * c.firstHanded) << "rate " << c.rate;
    for (std::size_t k = 1; k + 1 < out.handOffs.size(); ++k) {
      ASSERT_EQ(out.handOffs[k], 2 * c.buffer) << "rate " << c.rate << ", hand-off " << k;
    }
    EXPECT_LE(out.handOffs.back(), 2 * c.buffer) << "rate " << c.rate;
  }
}

// The accumulator carries the rounding from one half-period to the next. With length 3.5 it goes
// from 0 to 3.5, which takes 4 samples and leaves -0.5; the next sum is 3.0, which takes 3 and
// leaves 0. The lengths are exact in binary, so no rounding error disturbs the expected counts.
TEST(SynthesiserTest, HalfPeriodsSpreadTheirFractions) {
  struct Case {
    double length;
    std::vector<std::uint64_t> samples;
  } cases[] = {
      {7.0, {7, 7, 7, 7}},               // 44100, short
      {3.5, {4, 3, 4, 3}},               // 22050, short
      {1.75, {2, 2, 2, 1, 2, 2, 2, 1}},  // 11025, short
      {0.5, {1, 0, 1, 0}},               // 3150: every other half-period gets no sample
  };
  for (const Case& c : cases) {
    double accumulator = 0;
    std::vector<std::uint64_t> got;
    for (std::size_t i = 0; i < c.samples.size(); ++i) {
      got.push_back(tape::HalfPeriodSamples(accumulator, c.length));
      EXPECT_TRUE(accumulator <= 0 && accumulator > -1) << c.length;
    }
    EXPECT_EQ(got, c.samples) << c.length;
  }
}

TEST(SynthesiserTest, StopsBeforeHandingOnMoreThanTheLimit) {
  const Bytes block = {'H', 1, 0x55, 0x55};  // 14154 samples at 44100
  struct Case {
    std::uint64_t limit;
    // The limit is inclusive: 28308 lets both blocks through, 28307 stops the second.
    int blocksDone;
  } cases[] = {{2 * 14154, 2}, {2 * 14154 - 1, 1}, {14154, 1}, {14153, 0}, {100, 0}};
  for (const Case& c : cases) {
    tape::Synthesiser::Options options;
    options.maxSamples = c.limit;
    // Far smaller than a block, so buffers fill many times within one and the bound on handed has
    // something to catch.
    options.bufferSamples = 64;
    std::uint64_t handed = 0;
    tape::Synthesiser synthesiser(
        44100, [&](const std::uint8_t*, std::size_t size) { handed += size / 2; }, options);
    int done = 0;
    try {
      // done goes up only after Block returns, so a block that throws is not counted.
      for (; done < 2; ++done) synthesiser.Block(block.data(), block.size(), false);
      synthesiser.Finish();
      // 28308 samples are 442 buffers of 64 and 20 more, so the total also depends on Finish
      // handing on a partial buffer.
      EXPECT_EQ(handed, 2 * 14154u);
    } catch (const tape::WaveTooLarge& e) {
      EXPECT_LE(handed, c.limit);
      EXPECT_LE(synthesiser.Samples(), c.limit);
      EXPECT_STREQ(e.what(),
                   "The wave would be larger than the 4 GiB that a WAVE header can describe");
    }
    // Also catches a limit that was not enforced, since done would then be 2.
    EXPECT_EQ(done, c.blocksDone) << "limit " << c.limit;
  }
}

}  // namespace

/*
 * Checks that tape::SynthesisedSamples, which returns a sample count straight from a tape, a rate
 * and the repair flag, agrees with a full run of tape::Synthesiser. The helper feeds the same tape
 * through a real synthesiser and reads its count, so the two are compared on random tapes and on
 * hand-made edge cases. A few fixed counts guard against both being wrong in the same way.
 */
#include "WaveLength.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "Errors.h"
#include "RandomTapes.h"
#include "StageFeeding.h"
#include "Synthesiser.h"

namespace {

using testing_support::Bytes;

// What the synthesiser itself produces for the tape, its samples thrown away.
std::uint64_t SynthesisedBySynthesiser(const Bytes& tape, std::int32_t rate, bool fix) {
  tape::Synthesiser synthesiser(rate, [](const std::uint8_t*, std::size_t) {});
  testing_support::FeedTape(synthesiser, tape, fix);
  // The count is read after Finish, so it covers the completed run.
  synthesiser.Finish();
  return synthesiser.Samples();
}

TEST(WaveLengthTest, AgreesWithTheSynthesiserOnRandomTapesAndRates) {
  std::mt19937 random(14);
  std::vector<std::int32_t> rates = {0,    1,     2,     9,     10,    999,   3150,  4321,  6299,
                                     6300, 11025, 11029, 11035, 22050, 44100, 48000, 96000, 192000};
  // Rates whose accumulator wanders through many values, past what is remembered.
  std::uniform_int_distribution<std::int32_t> anyRate(1, 200000);
  for (int i = 0; i < 12; ++i) rates.push_back(anyRate(random));
  for (const std::int32_t rate : rates) {
    for (int k = 0; k < 4; ++k) {
      // Higher rates give more samples per tape, so above 50000 the tapes get a smaller limit.
      const Bytes tape = testing_support::AnyTape(random, rate > 50000 ? 4 : 12, 255);
      // Each rate gets two tapes with repair and two without.
      const bool fix = k % 2 == 0;
      ASSERT_EQ(tape::SynthesisedSamples(tape, rate, fix),
                SynthesisedBySynthesiser(tape, rate, fix))
          << "rate " << rate << ", fix " << fix << ", tape of " << tape.size() << " bytes";
    }
  }
}

TEST(WaveLengthTest, EdgesOfTheTapeAndTheRate) {
  Bytes full = {'D', 0};
  // 37 is odd, so i * 37 + 1 modulo 256 takes each byte value exactly once. The length byte 0
  // above goes with 256 data bytes.
  for (int i = 0; i < 256; ++i) full.push_back(static_cast<std::uint8_t>(i * 37 + 1));
  full.push_back(0x11);  // wrong: repair changes the checksum's frame, and so the length
  struct Case {
    const char* name;
    // May end anywhere, even before the length byte or with fewer data bytes than the length
    // promises; both counts must still agree.
    Bytes tape;
    std::int32_t rate;
  } cases[] = {
      {"empty tape", {}, 44100},
      {"lone type byte", {'H'}, 44100},
      {"type and length only", {'H', 9}, 11025},
      {"cut in the data", {'H', 5, 1, 2}, 22050},
      {"checksum repaired", full, 44100},
      {"checksum repaired at 11025", full, 11025},
      {"rate 0", full, 0},
      {"rate 1", full, 1},
      {"largest rate", {'H', 1, 0x55, 0x55}, 613566756},
  };
  for (const Case& c : cases) {
    for (const bool fix : {false, true}) {
      EXPECT_EQ(tape::SynthesisedSamples(c.tape, c.rate, fix),
                SynthesisedBySynthesiser(c.tape, c.rate, fix))
          << c.name << ", fix " << fix;
    }
  }
  // Known counts at 44100: the whole block of four bytes, and the lone type byte.
  EXPECT_EQ(tape::SynthesisedSamples(Bytes{'H', 1, 0x55, 0x55}, 44100, false), 14154u);
  // Leaving out the three bytes after the type saves only 672 samples, so even a lone type byte
  // costs nearly as much as a whole short block.
  EXPECT_EQ(tape::SynthesisedSamples(Bytes{'H'}, 44100, true), 13482u);
  EXPECT_EQ(tape::SynthesisedSamples(Bytes{'H', 1, 0x55, 0x55}, 0, true), 0u);
}

TEST(WaveLengthTest, RefusesRatesTheSynthesiserRefuses) {
  // The nearest values outside each end of the range; 613566756 itself is accepted in the test
  // above.
  for (const std::int32_t rate : {-1, 613566757}) {
    try {
      tape::SynthesisedSamples(Bytes{'H'}, rate, true);
      ADD_FAILURE() << rate << " accepted";
    } catch (const tape::Error& e) {
      EXPECT_EQ(std::string(e.what()), "The sample rate " + std::to_string(rate) +
                                           " is outside the accepted range of 0 to 613566756");
    }
  }
}

}  // namespace

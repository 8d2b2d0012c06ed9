// The fast paths of stages 1 and 2 against plain readings of their rules: the demodulator, in
// each of its instruction sets, against a sample-by-sample reading, and the table-driven framer
// against a bit-by-bit one, on random inputs fed whole and in random chunks.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <utility>

#include "Demodulator.h"
#include "Framer.h"
#include "PlainStages.h"
#include "StageFeeding.h"

namespace {

using testing_support::Bytes;
using testing_support::PlainBits;
using testing_support::PlainFrames;

// Whole (chunk 0), or in pieces of random sizes up to chunk, empty ones among them.
template <typename Stage>
Bytes Feed(Stage&& stage, const Bytes& data, std::size_t chunk, std::mt19937& random) {
  if (chunk == 0) return testing_support::FeedWhole(std::forward<Stage>(stage), data);
  std::uniform_int_distribution<std::size_t> size(0, chunk);
  return testing_support::FeedInPieces(std::forward<Stage>(stage), data,
                                       [&] { return size(random); });
}

// A square wave whose half-periods are drawn from the given range, in samples, with now and then
// a long stretch of one level and a lone sample of the other: edges from 1 apart (many to a
// word of 64 samples) to thousands, around the limits of 23 and 40 in between.
Bytes RandomRecording(std::mt19937& random, int shortest, int longest, std::size_t samples) {
  std::uniform_int_distribution<int> half(shortest, longest);
  Bytes recording;
  bool negative = random() % 2 == 0;
  while (recording.size() < 2 * samples) {
    int length = half(random);
    if (random() % 64 == 0) length = 4000;
    if (random() % 64 == 0) length = 1;
    for (int i = 0; i < length; ++i) {
      // Any low half; only the sign of the high half counts, and 0 counts as not negative.
      recording.push_back(static_cast<std::uint8_t>(random()));
      recording.push_back(negative ? static_cast<std::uint8_t>(0x80 | random())
                                   : static_cast<std::uint8_t>(random() % 2 ? 0 : random() & 0x7F));
    }
    negative = !negative;
  }
  if (random() % 2) recording.push_back(0x80);  // a trailing odd byte
  return recording;
}

TEST(StageEquivalenceTest, DemodulatorMatchesThePlainReading) {
  std::mt19937 random(17);
  struct Range {
    int shortest;
    int longest;
  } ranges[] = {
      {7, 14},   // 44100 samples per second
      {3, 8},    // 22050 and 11025: up to 21 edges in a word
      {1, 2},    // as dense as edges get
      {10, 25},  // around both limits
      {1, 60},
  };
  for (const Range& range : ranges) {
    for (int trial = 0; trial < 4; ++trial) {
      const Bytes recording = RandomRecording(random, range.shortest, range.longest, 30000);
      for (const bool inverted : {false, true}) {
        const Bytes expected = PlainBits(recording, inverted);
        for (const auto instructions :
             {tape::Demodulator::Instructions::Best, tape::Demodulator::Instructions::WideVectors,
              tape::Demodulator::Instructions::BitManipulation,
              tape::Demodulator::Instructions::Baseline}) {
          for (const std::size_t chunk :
               {std::size_t{0}, std::size_t{1}, std::size_t{300}, std::size_t{20000}}) {
            ASSERT_EQ(Feed(tape::Demodulator(inverted, instructions), recording, chunk, random),
                      expected)
                << "half-periods " << range.shortest << " to " << range.longest << ", inverted "
                << inverted << ", instructions " << static_cast<int>(instructions)
                << ", chunks up to " << chunk;
          }
        }
      }
    }
  }
}

TEST(StageEquivalenceTest, FramerMatchesThePlainReading) {
  std::mt19937 random(19);
  // Bit files from all ones to all zeros, and the bit files of real square waves.
  for (const int ones : {0, 1, 4, 7, 8}) {
    Bytes bitFile(5000);
    for (std::uint8_t& byte : bitFile) {
      for (int bit = 0; bit < 8; ++bit) {
        if (static_cast<int>(random() % 8) < ones)
          byte = static_cast<std::uint8_t>(byte | 1 << bit);
      }
    }
    const Bytes expected = PlainFrames(bitFile);
    for (const std::size_t chunk : {std::size_t{0}, std::size_t{1}, std::size_t{7}}) {
      ASSERT_EQ(Feed(tape::Framer(), bitFile, chunk, random), expected)
          << ones << " ones in 8, chunks up to " << chunk;
    }
  }
  const Bytes bitFile = PlainBits(RandomRecording(random, 7, 14, 200000), false);
  ASSERT_GT(PlainFrames(bitFile).size(), 100u);
  EXPECT_EQ(Feed(tape::Framer(), bitFile, 3, random), PlainFrames(bitFile));
}

}  // namespace

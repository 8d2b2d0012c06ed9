// play's operation into an output of the test's own: the samples exactly the synthesiser's at
// 0 dB, from any block, on any channel count; the level; the progress; a stop; bad requests.
#include "PlayTape.h"

#include <gtest/gtest.h>

#include <cmath>

#include "DeckFakes.h"
#include "Errors.h"

namespace {

using deck_testing::CollectingOutput;
using deck_testing::MakeTape;
using deck_testing::Signal;
using testing_support::Bytes;

// The tape from block `from` (from 1) on.
Bytes From(const Bytes& tape, std::size_t from) {
  // Blocks count from 1, so 1 gives the whole tape and a number past the last block gives no
  // bytes. A from of 0 wraps round to the largest size_t, so the loop never runs and the result is
  // empty too.
  Bytes rest;
  const std::vector<tape::BlockView> blocks = tape::SplitBlocks(tape);
  for (std::size_t b = from - 1; b < blocks.size(); ++b) {
    rest.insert(rest.end(), blocks[b].bytes.begin(), blocks[b].bytes.end());
  }
  return rest;
}

TEST(PlayTape, AtZeroDbTheSamplesAreTheSynthesisersFromAnyBlock) {
  // Three data lengths make four blocks, the header being block 1, so the case that starts from 4
  // plays the one-byte block alone.
  const Bytes tape = MakeTape("PLAY", {256, 17, 1});
  struct Case {
    std::int32_t rate;
    int channels;
    std::size_t from;
  };
  for (const Case c : {Case{44100, 1, 1}, Case{48000, 1, 1}, Case{22050, 2, 1}, Case{48000, 1, 3},
                       Case{44100, 2, 4}}) {
    SCOPED_TRACE(std::to_string(c.rate) + " Hz, " + std::to_string(c.channels) +
                 " channels, from " + std::to_string(c.from));
    CollectingOutput output({c.rate, c.channels});
    deck::PlayRequest request;
    request.tape = tape;
    request.from = c.from;
    request.output = &output;
    std::vector<deck::PlayProgress> seen;
    request.progress = [&](const deck::PlayProgress& now) { seen.push_back(now); };
    const deck::PlayOutcome outcome = deck::PlayTape(request);

    std::vector<std::int16_t> expected;
    // Signal gives one channel; each of its samples is repeated once per channel, so a, b on two
    // channels is expected as a, a, b, b.
    for (const std::int16_t s : Signal(From(tape, c.from), c.rate)) {
      expected.insert(expected.end(), static_cast<std::size_t>(c.channels), s);
    }
    EXPECT_EQ(output.Samples(), expected);
    EXPECT_EQ(outcome.end, deck::PlayEnd::Played);
    EXPECT_TRUE(output.Finished());
    // An assertion, because front() and back() below need at least one report.
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front().block, c.from);
    EXPECT_EQ(seen.back().block, 4u);
    EXPECT_EQ(seen.back().secondsLeft, 0.0);
    for (std::size_t i = 1; i < seen.size(); ++i) {
      EXPECT_GE(seen[i].block, seen[i - 1].block);
      EXPECT_LE(seen[i].secondsLeft, seen[i - 1].secondsLeft);
    }
    // The first report must still have the whole signal ahead of it. The size counts every
    // channel's samples, so it is divided by the channels before the rate: 44100 samples on 2
    // channels at 22050 Hz last 1 second.
    EXPECT_DOUBLE_EQ(seen.front().secondsLeft, double(expected.size()) / c.channels / c.rate);
  }
}

TEST(PlayTape, ALevelBelowFullScaleScalesEverySampleAndKeepsItsSign) {
  const Bytes tape = MakeTape("LEVEL", {64});
  CollectingOutput output({44100, 1});
  deck::PlayRequest request;
  request.tape = tape;
  request.levelDb = -6;
  request.output = &output;
  deck::PlayTape(request);
  const std::vector<std::int16_t> full = Signal(tape, 44100);
  const std::vector<std::int16_t>& got = output.Samples();
  ASSERT_EQ(got.size(), full.size());
  // Each peak is measured against its own end of the 16-bit range. At -6 dB the factor is
  // 10^(-6/20), about 0.501, so the peaks should lie near 16422 and -16423; 0.01 dB allows about
  // 19 steps either way.
  const auto [low, high] = std::minmax_element(got.begin(), got.end());
  EXPECT_NEAR(20 * std::log10(*high / 32767.0), -6.0, 0.01);
  EXPECT_NEAR(20 * std::log10(-*low / 32768.0), -6.0, 0.01);
  for (std::size_t i = 0; i < got.size(); ++i) {
    // Zero counts with the negative samples here. The assertion ends the test at the first
    // mismatch instead of reporting thousands.
    ASSERT_EQ(got[i] > 0, full[i] > 0) << "sample " << i;
  }
}

TEST(PlayTape, AStopEndsItAtOnceAndSaysWhichBlockWasPlaying) {
  const Bytes tape = MakeTape("STOP", {256, 256});
  CollectingOutput output({44100, 1});
  deck::PlayRequest request;
  request.tape = tape;
  request.output = &output;
  // Past the header's few chunks, into the first data block.
  request.stopRequested = [&output] { return output.Writes() == 12; };
  // The stop is asked for only while the count of writes is exactly 12, so a play that did not ask
  // between that write and the next would miss it and run to the end.
  const deck::PlayOutcome outcome = deck::PlayTape(request);
  EXPECT_EQ(outcome.end, deck::PlayEnd::Stopped);
  EXPECT_TRUE(output.Stopped());
  EXPECT_FALSE(output.Finished());
  // Block 1 is the header, so the first data block is 2 of 3.
  EXPECT_EQ(outcome.last.block, 2u);
  EXPECT_EQ(outcome.last.blocks, 3u);
  EXPECT_GT(outcome.last.secondsLeft, 1.0);
}

TEST(PlayTape, ABlockNotOnTheTapeOrALevelOutOfRangeIsRefused) {
  const Bytes tape = MakeTape("BAD", {1, 2, 3});
  struct Case {
    std::size_t from;
    double level;
    const char* message;
  };
  // Each case breaks one limit only: blocks 0 and 5 lie just outside 1 to 4, and the levels just
  // outside -60 to 0.
  for (const Case c : {Case{0, 0, "The tape has 4 blocks: there is no block 0 to play from"},
                       Case{5, 0, "The tape has 4 blocks: there is no block 5 to play from"},
                       Case{1, 0.5, "The level 0.5 dB is outside -60 to 0 dB"},
                       Case{1, -61, "The level -61 dB is outside -60 to 0 dB"}}) {
    CollectingOutput output({44100, 1});
    deck::PlayRequest request;
    request.tape = tape;
    request.from = c.from;
    request.levelDb = c.level;
    request.output = &output;
    try {
      deck::PlayTape(request);
      ADD_FAILURE() << "no failure for " << c.message;
    } catch (const tape::Error& failure) {
      EXPECT_EQ(failure.what(), std::string(c.message));
    }
    // The refusal must come before anything is written to the output.
    EXPECT_TRUE(output.Samples().empty());
  }
}

}  // namespace

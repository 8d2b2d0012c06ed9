// A few recordings of the tape-channel model, decoded and scored block by block: a floor that
// catches a decoder that reads fewer of them, and never a block reported good that is not the
// tape's. The whole sets are measured by hand with bench/hard_set (docs/hard-recordings.md);
// these seeds are of its tuning set.
#include <gtest/gtest.h>

#include <cstdlib>

#include "ChannelScore.h"
#include "TestTools.h"

namespace {

using testing_support::Strength;

struct Floor {
  const char* name;
  Strength strength;
  std::size_t good;  // blocks read good of the seeds' 58, at least
};

constexpr std::uint64_t kFirstSeed = 1;
constexpr std::uint64_t kLastSeed = 12;
constexpr std::size_t kBlocks = 58;

class HardSet : public testing::TestWithParam<Floor> {};

TEST_P(HardSet, ReadsAtLeastTheFloorAndNothingFalse) {
  ASSERT_TRUE(testing_support::ToolInstalled("castool"));
  testing_support::ChannelScore total;
  for (std::uint64_t seed = kFirstSeed; seed <= kLastSeed; ++seed) {
    const auto score = testing_support::ScoreSeed(seed, GetParam().strength);
    EXPECT_EQ(score.falseGood, 0u) << "seed " << seed;
    EXPECT_EQ(score.silent, 0u) << "seed " << seed;
    total += score;
  }
  EXPECT_EQ(total.blocks, kBlocks);
  EXPECT_GE(total.good, GetParam().good);
}

// Today's decoder reads 58, 58 and 56 of them.
INSTANTIATE_TEST_SUITE_P(Strengths, HardSet,
                         testing::Values(Floor{"mild", Strength::Mild, 58},
                                         Floor{"moderate", Strength::Moderate, 58},
                                         Floor{"hard", Strength::Hard, 56}),
                         [](const auto& info) { return std::string(info.param.name); });

// Single recordings of the tuning seeds that showed a fault, each with what it takes now.
struct Known {
  const char* name;
  std::uint64_t seed;
  Strength strength;
  std::size_t good;
};

class KnownRecording : public testing::TestWithParam<Known> {};

TEST_P(KnownRecording, ReadsWhatItCanAndNothingFalse) {
  ASSERT_TRUE(testing_support::ToolInstalled("castool"));
  const auto score = testing_support::ScoreSeed(GetParam().seed, GetParam().strength);
  EXPECT_EQ(score.falseGood, 0u);
  EXPECT_EQ(score.silent, 0u);
  EXPECT_GE(score.good, GetParam().good);
}

INSTANTIATE_TEST_SUITE_P(
    Seeds, KnownRecording,
    testing::Values(
        // Two all-pass sections near the long tone: only the compensated streams read it. The
        // noisy second channel tells of the leaders first, in pieces; the first channel hears
        // them whole, and only it reads the frames after them.
        Known{"LeaderHeardFirstOnTheNoisyChannel", 247, Strength::Moderate, 4},
        // Many compensated readings of a block: one whose checksum held with misread bits that
        // cancel must not pass for good.
        Known{"MisreadBitsThatCancelInTheChecksum", 185, Strength::Hard, 2},
        // Two bits of an ordinary reading told at a confidence under 0.1, one misread up and
        // one down at the same weight: the checksum holds, and must not vouch for it.
        Known{"TwoDoubtfulBitsThatCancel", 412, Strength::Hard, 5},
        // A data block of 85 bytes whose first frames repeat every four cycles, as a chord's.
        Known{"FirstFramesThatRepeatAsAChords", 972, Strength::Mild, 6}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

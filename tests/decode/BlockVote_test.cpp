// Choosing among the readings of one block: the best reading wins, a vote or one flip may mend
// bits the signal left unclear and is then reported as a repair, and a bit read clearly is
// never changed to make a checksum hold.
#include "readings/BlockVote.h"

#include <gtest/gtest.h>

#include "M5Format.h"

namespace {

using decode::BlockStatus;
using decode::CandidateBlock;

// A reading of block D with data 1, 2, 3 and its checksum, every bit clear, its status as the
// reader would give it.
CandidateBlock Reading(std::vector<std::uint8_t> bytes, float confidence = 1) {
  CandidateBlock r;
  r.block.bytes = bytes;
  r.block.type = bytes[0];
  r.block.length = tape::DataLength(bytes[1]);
  r.block.bytesRead = bytes.size();
  r.block.storedChecksum = bytes.back();
  r.block.computedChecksum = tape::Checksum(std::span(bytes).subspan(2, r.block.length));
  r.block.status =
      r.block.storedChecksum == r.block.computedChecksum ? BlockStatus::Good : BlockStatus::Bad;
  r.framedClean = true;
  r.confidence.assign(bytes.size() * 8, confidence);
  return r;
}

const std::vector<std::uint8_t> kBlock = {'D', 3, 1, 2, 3, 6};

// Bit b of byte i unclear, at the given confidence.
CandidateBlock Unclear(CandidateBlock r, std::size_t i, int b, float c) {
  r.confidence[i * 8 + b] = c;
  return r;
}

// A reading whose frames were not all in place: never good, whatever its checksum.
CandidateBlock Misframed(CandidateBlock r) {
  r.framedClean = false;
  r.block.status = BlockStatus::Bad;
  return r;
}

std::vector<std::uint8_t> Flipped(std::vector<std::uint8_t> bytes, std::size_t i, int b) {
  bytes[i] ^= static_cast<std::uint8_t>(1 << b);
  return bytes;
}

TEST(BlockVote, GoodReadingWinsOverDamagedOnes) {
  const auto chosen = decode::ChooseReading(
      {Reading(Flipped(kBlock, 3, 1)), Reading(kBlock, 0.7f), Reading(Flipped(kBlock, 2, 0))});
  EXPECT_EQ(chosen.status, BlockStatus::Good);
  EXPECT_EQ(chosen.bytes, kBlock);
  EXPECT_TRUE(chosen.repairs.empty());
}

TEST(BlockVote, VoteMendsAnUnclearBitAndSaysSo) {
  // The best reading got bit 1 of byte 3 wrong, unclearly; two others read it right.
  const auto wrong = Unclear(Reading(Flipped(kBlock, 3, 1)), 3, 1, 0.1f);
  const auto other = Misframed(Reading(kBlock, 0.6f));
  const auto chosen = decode::ChooseReading({wrong, other, other});
  EXPECT_EQ(chosen.status, BlockStatus::Repaired);
  EXPECT_EQ(chosen.bytes, kBlock);
  ASSERT_EQ(chosen.repairs.size(), 1u);
  EXPECT_EQ(chosen.repairs[0].byte, 3u);
  EXPECT_EQ(chosen.repairs[0].bit, 1);
  EXPECT_EQ(chosen.storedChecksum, chosen.computedChecksum);
}

TEST(BlockVote, OneUnclearBitIsFlippedWhenThatAloneMatchesTheChecksum) {
  const auto chosen = decode::ChooseReading({Unclear(Reading(Flipped(kBlock, 4, 2)), 4, 2, 0.2f)});
  EXPECT_EQ(chosen.status, BlockStatus::Repaired);
  EXPECT_EQ(chosen.bytes, kBlock);
  ASSERT_EQ(chosen.repairs.size(), 1u);
  EXPECT_EQ(chosen.repairs[0].byte, 4u);
}

TEST(BlockVote, ClearBitsAreNeverChanged) {
  struct Case {
    const char* name;
    std::vector<CandidateBlock> readings;
  };
  const auto wrongChecksum = Flipped(kBlock, 5, 4);
  const Case cases[] = {
      // A checksum wrong on the tape, read clearly by every reading.
      {"wrong checksum", {Reading(wrongChecksum), Reading(wrongChecksum, 0.9f)}},
      // Other readings disagree with a clear bit: a clear bit outweighs them.
      {"outvoted",
       {Reading(Flipped(kBlock, 3, 1)), Misframed(Reading(kBlock, 0.4f)),
        Misframed(Reading(kBlock, 0.4f))}},
      // The unclear bit is not the damaged one: no flip of it makes the checksum hold.
      {"wrong bit unclear", {Unclear(Reading(Flipped(kBlock, 3, 1)), 2, 5, 0.1f)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto chosen = decode::ChooseReading(c.readings);
    EXPECT_EQ(chosen.status, BlockStatus::Bad);
    EXPECT_EQ(chosen.bytes, c.readings[0].block.bytes);
    EXPECT_TRUE(chosen.repairs.empty());
  }
}

// A reading that lost byte i: zero there, sure of nothing, the byte listed as unknown.
CandidateBlock Lost(CandidateBlock r, std::size_t i) {
  r.block.bytes[i] = 0;
  std::fill(r.confidence.begin() + long(i * 8), r.confidence.begin() + long(i * 8 + 8), 0.0f);
  r.block.unknownBytes.push_back({i, i});
  r.block.bytesRead -= 1;
  r.block.status = BlockStatus::Bad;
  r.framedClean = false;
  return r;
}

// Unknown bytes do not vote: another reading that read them fills them in, and without one
// the block stays as it was read, however few bits are open.
TEST(BlockVote, UnknownBytesAreFilledOnlyByReadingsThatReadThem) {
  const auto filled =
      decode::ChooseReading({Lost(Reading(kBlock), 4), Lost(Reading(kBlock, 0.6f), 3)});
  EXPECT_EQ(filled.status, BlockStatus::Repaired);
  EXPECT_EQ(filled.bytes, kBlock);
  EXPECT_TRUE(filled.unknownBytes.empty());
  struct Case {
    const char* name;
    std::vector<CandidateBlock> readings;
  };
  const Case cases[] = {
      // Byte 2 is 1: of the eight open bits of the zero in its place, one flip would match.
      {"alone", {Lost(Reading(kBlock), 2)}},
      {"every reading lost it", {Lost(Reading(kBlock), 2), Lost(Reading(kBlock, 0.9f), 2)}},
      {"the type byte", {Lost(Reading(kBlock), 0), Lost(Reading(kBlock, 0.6f), 3)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto chosen = decode::ChooseReading(c.readings);
    EXPECT_EQ(chosen.status, BlockStatus::Bad);
    EXPECT_EQ(chosen.bytes, c.readings[0].block.bytes);
    EXPECT_FALSE(chosen.unknownBytes.empty());
    EXPECT_TRUE(chosen.repairs.empty());
  }
}

TEST(BlockVote, TruncatedReadingStaysTruncated) {
  auto cut = Reading(kBlock);
  cut.block.status = BlockStatus::Truncated;
  cut.block.bytesRead = 3;
  const auto chosen = decode::ChooseReading({cut});
  EXPECT_EQ(chosen.status, BlockStatus::Truncated);
  EXPECT_EQ(chosen.bytesRead, 3u);
}

}  // namespace

namespace {

TEST(BlockVote, OfGoodReadingsThatDifferTheOneSurerWhereTheyDifferWins) {
  // Bit 7 of the last data byte and of the checksum flipped together: the sum still holds, so
  // the misread is good too. It was surer of every other bit (its least sure bit is surer than
  // the true reading's), but less sure of the two in dispute.
  const auto misread = Flipped(Flipped(kBlock, 4, 7), 5, 7);
  ASSERT_EQ(Reading(misread).block.status, BlockStatus::Good);
  CandidateBlock wrong = Unclear(Unclear(Reading(misread), 4, 7, 0.35f), 5, 7, 0.3f);
  wrong.block.minConfidence = 0.3f;
  CandidateBlock right = Unclear(Unclear(Reading(kBlock), 2, 0, 0.2f), 3, 1, 0.4f);
  right.block.minConfidence = 0.2f;
  for (const auto& readings : {std::vector{wrong, right}, std::vector{right, wrong}}) {
    const auto chosen = decode::ChooseReading(readings);
    EXPECT_EQ(chosen.status, BlockStatus::Good);
    EXPECT_EQ(chosen.bytes, kBlock);
  }
}

}  // namespace

// Two doubtful bits that could both be misread with the checksum still holding leave it unable
// to vouch for the bytes; doubtful bits that cannot cancel, or clear ones, leave it able.
TEST(BlockVote, TellsWhenTwoDoubtfulBitsCouldCancelInTheChecksum) {
  struct Bit {
    std::size_t byte;
    int bit;
  };
  struct Case {
    const char* name;
    std::vector<Bit> doubtful;
    bool mayHide;
  };
  const float doubt = decode::kDoubtfulBit / 2;
  for (const Case& c : std::vector<Case>{
           {"a one and a zero of one weight in the data", {{2, 0}, {3, 0}}, true},
           {"two zeros of the top weight: 128 twice", {{2, 7}, {3, 7}}, true},
           {"a data one and a checksum one of one weight", {{3, 1}, {5, 1}}, true},
           {"two ones of one weight in the data", {{2, 0}, {4, 0}}, false},
           {"a data one and a checksum zero of one weight", {{2, 0}, {5, 0}}, false},
           {"two weights apart", {{2, 0}, {3, 1}}, false},
           {"one bit alone", {{2, 0}}, false},
           {"the type and length, which the sum leaves out", {{0, 0}, {1, 1}}, false},
       }) {
    SCOPED_TRACE(c.name);
    CandidateBlock r = Reading(kBlock);
    for (const Bit& b : c.doubtful) r = Unclear(r, b.byte, b.bit, doubt);
    EXPECT_EQ(decode::ChecksumMayHide(r.block.bytes, r.confidence), c.mayHide);
    // At the bar, a bit is no longer in doubt.
    for (const Bit& b : c.doubtful) r = Unclear(r, b.byte, b.bit, decode::kDoubtfulBit);
    EXPECT_FALSE(decode::ChecksumMayHide(r.block.bytes, r.confidence));
  }
}

// Such a reading is good only where another reading gave the same bytes.
TEST(BlockVote, AReadingWhoseChecksumMayHideMisreadsIsGoodOnlyWhenAnotherAgrees) {
  CandidateBlock doubted = Unclear(Unclear(Reading(kBlock), 2, 0, 0.05f), 3, 0, 0.05f);
  doubted.checksumInDoubt = decode::ChecksumMayHide(doubted.block.bytes, doubted.confidence);
  ASSERT_TRUE(doubted.checksumInDoubt);
  const auto alone = decode::ChooseReading({doubted});
  EXPECT_EQ(alone.status, BlockStatus::Bad);
  EXPECT_EQ(alone.bytes, kBlock);
  const auto withBad = decode::ChooseReading({doubted, Misframed(Reading(kBlock))});
  EXPECT_EQ(withBad.status, BlockStatus::Bad);
  const auto withOther =
      decode::ChooseReading({Reading(Flipped(kBlock, 4, 2)), doubted, Reading(kBlock, 0.3f)});
  EXPECT_EQ(withOther.status, BlockStatus::Good);
  EXPECT_EQ(withOther.bytes, kBlock);
}

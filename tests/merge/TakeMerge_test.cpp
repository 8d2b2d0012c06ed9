#include "TakeMerge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <numeric>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "M5Format.h"

namespace {

using decode::BlockStatus;
using decode::DecodedBlock;
using decode::MergedTape;
using decode::MergeTakes;
using Bytes = std::vector<std::uint8_t>;
using Tape = std::vector<Bytes>;

constexpr double kBlockSeconds = 1.6;

// A header naming the file, then data blocks of random bytes; same seeds give the same tape.
Tape MakeTape(std::uint32_t seed, const std::string& name, std::size_t dataBlocks) {
  std::mt19937 random(seed);
  Bytes header(31, 0);
  header[0] = 2;
  std::copy(name.begin(), name.end(), header.begin() + 1);
  Tape tape{tape::MakeBlock(tape::kHeaderBlockType, header)};
  for (std::size_t i = 0; i < dataBlocks; ++i) {
    Bytes data(256);
    for (auto& byte : data) byte = static_cast<std::uint8_t>(random());
    tape.push_back(tape::MakeBlock(tape::kDataBlockType, data));
  }
  return tape;
}

// What a take did to one block of the tape.
struct Damage {
  enum Kind { Missed, Garbled, Swapped, Repaired, Lost, Cut, Unknown } kind;
  std::size_t from = 0;   // byte in the block
  std::size_t count = 0;  // bytes garbled or lost
};
Damage Missed() {
  return {Damage::Missed};
}
Damage Garbled(std::size_t from, std::size_t count) {
  return {Damage::Garbled, from, count};
}
// Two bytes read in each other's place: framing fails, yet the checksum still matches.
Damage Swapped(std::size_t from) {
  return {Damage::Swapped, from, 2};
}
// Bits the signal did not give, guessed right by the checksum.
Damage Repaired(std::size_t from, std::size_t count) {
  return {Damage::Repaired, from, count};
}
// Frames lost in a dropout: the bytes after it come early and the reading ends short.
Damage Lost(std::size_t from, std::size_t count) {
  return {Damage::Lost, from, count};
}
// Frames lost and found again: the bytes are zeros, listed as unknown, the rest in place.
Damage Unknown(std::size_t from, std::size_t count) {
  return {Damage::Unknown, from, count};
}
// The signal broke off at byte from.
Damage Cut(std::size_t from) {
  return {Damage::Cut, from};
}

struct TakeRecipe {
  double offset = 0;  // where the tape starts in the recording, seconds
  double speed = 1;   // the deck's speed
  std::map<std::size_t, Damage> damage;
};

DecodedBlock Reading(Bytes bytes, BlockStatus status, std::size_t read, double start) {
  DecodedBlock b;
  b.bytes = std::move(bytes);
  b.bytes.resize(tape::BlockSize(b.bytes[1]), 0);
  const tape::BlockView view{b.bytes};
  b.type = view.Type();
  b.length = view.Length();
  b.storedChecksum = view.StoredChecksum();
  b.computedChecksum = tape::Checksum(view.Data());
  b.status = status;
  b.bytesRead = read;
  b.startSeconds = start;
  b.endSeconds = start + 1.3;
  b.startSample = static_cast<std::uint64_t>(start * 44100);
  b.endSample = static_cast<std::uint64_t>(b.endSeconds * 44100);
  b.header = tape::ReadHeaderFields(b.type, view.Data());
  return b;
}

std::optional<BlockStatus> StatusOf(const std::map<std::size_t, Damage>& damage, std::size_t i) {
  const auto d = damage.find(i);
  if (d == damage.end()) return BlockStatus::Good;
  switch (d->second.kind) {
    case Damage::Missed:
      return std::nullopt;
    case Damage::Garbled:
    case Damage::Swapped:
    case Damage::Unknown:
      return BlockStatus::Bad;
    case Damage::Repaired:
      return BlockStatus::Repaired;
    default:
      return BlockStatus::Truncated;
  }
}

std::vector<DecodedBlock> MakeTake(const Tape& tape, const TakeRecipe& recipe) {
  std::vector<DecodedBlock> take;
  for (std::size_t i = 0; i < tape.size(); ++i) {
    const double start = recipe.offset + i * kBlockSeconds / recipe.speed;
    Bytes bytes = tape[i];
    const auto d = recipe.damage.find(i);
    if (d == recipe.damage.end()) {
      take.push_back(Reading(bytes, BlockStatus::Good, bytes.size(), start));
      continue;
    }
    const Damage& damage = d->second;
    switch (damage.kind) {
      case Damage::Missed:
        continue;
      case Damage::Garbled:
        for (std::size_t k = damage.from; k < damage.from + damage.count; ++k) bytes[k] ^= 0xA5;
        take.push_back(Reading(bytes, BlockStatus::Bad, bytes.size(), start));
        break;
      case Damage::Swapped:
        std::swap(bytes[damage.from], bytes[damage.from + 1]);
        take.push_back(Reading(bytes, BlockStatus::Bad, bytes.size(), start));
        break;
      case Damage::Repaired:
        take.push_back(Reading(bytes, BlockStatus::Repaired, bytes.size(), start));
        for (std::size_t k = damage.from; k < damage.from + damage.count; ++k)
          take.back().repairs.push_back({k, 3});
        break;
      case Damage::Lost: {
        const std::size_t read = bytes.size() - damage.count;
        bytes.erase(bytes.begin() + damage.from, bytes.begin() + damage.from + damage.count);
        take.push_back(Reading(bytes, BlockStatus::Truncated, read, start));
        break;
      }
      case Damage::Cut:
        std::fill(bytes.begin() + damage.from, bytes.end(), 0);
        take.push_back(Reading(bytes, BlockStatus::Truncated, damage.from, start));
        break;
      case Damage::Unknown:
        std::fill(bytes.begin() + damage.from, bytes.begin() + damage.from + damage.count, 0);
        take.push_back(Reading(bytes, BlockStatus::Bad, bytes.size() - damage.count, start));
        take.back().unknownBytes.push_back({damage.from, damage.from + damage.count - 1});
        break;
    }
  }
  return take;
}

Bytes Joined(const Tape& tape) {
  Bytes all;
  for (const Bytes& b : tape) all.insert(all.end(), b.begin(), b.end());
  return all;
}

Bytes Joined(const MergedTape& merged) {
  Bytes all;
  for (const auto& b : merged.blocks)
    all.insert(all.end(), b.block.bytes.begin(), b.block.bytes.end());
  return all;
}

struct MergeCase {
  const char* name;
  Tape tape;
  std::vector<TakeRecipe> takes;
  // Blocks no take read well, to come back by vote.
  std::vector<std::size_t> voted = {};
};

void PrintTo(const MergeCase& c, std::ostream* os) {
  *os << c.name;
}

class WholeTapeTest : public testing::TestWithParam<MergeCase> {};

// Every order of the takes gives the whole tape back, each block reported good, supplied by the
// first take (as given) that read it well, with its status in every take as that take read it.
TEST_P(WholeTapeTest, EveryOrderOfTheTakesGivesTheWholeTape) {
  const MergeCase& c = GetParam();
  std::vector<std::size_t> order(c.takes.size());
  std::iota(order.begin(), order.end(), 0);
  do {
    std::vector<std::vector<DecodedBlock>> takes;
    for (std::size_t t : order) takes.push_back(MakeTake(c.tape, c.takes[t]));
    const MergedTape merged = MergeTakes(takes);
    SCOPED_TRACE(testing::PrintToString(order));
    ASSERT_EQ(merged.blocks.size(), c.tape.size());
    EXPECT_EQ(Joined(merged), Joined(c.tape));
    for (std::size_t i = 0; i < c.tape.size(); ++i) {
      const auto& block = merged.blocks[i];
      SCOPED_TRACE(i);
      EXPECT_EQ(block.block.index, i);
      EXPECT_EQ(block.block.status, BlockStatus::Good);
      std::vector<std::optional<BlockStatus>> expected;
      std::optional<std::size_t> supplier;
      for (std::size_t t = 0; t < order.size(); ++t) {
        expected.push_back(StatusOf(c.takes[order[t]].damage, i));
        if (!supplier && expected.back() == BlockStatus::Good) supplier = t;
      }
      EXPECT_EQ(block.inTake, expected);
      const bool voted = std::find(c.voted.begin(), c.voted.end(), i) != c.voted.end();
      EXPECT_EQ(block.take, voted ? std::nullopt : supplier);
      EXPECT_EQ(block.block.readBy == decode::ReadStep::Takes, voted);
    }
    std::vector<std::size_t> good;
    for (std::size_t t : order) {
      std::size_t n = 0;
      for (std::size_t i = 0; i < c.tape.size(); ++i)
        n += StatusOf(c.takes[t].damage, i) == BlockStatus::Good;
      good.push_back(n);
    }
    EXPECT_EQ(merged.goodPerTake, good);
  } while (std::next_permutation(order.begin(), order.end()));
}

Tape WithIdenticalRun() {
  Tape tape = MakeTape(7, "RUN", 4);
  const Bytes zeros = tape::MakeBlock(tape::kDataBlockType, Bytes(256, 0));
  tape.insert(tape.begin() + 2, {zeros, zeros, zeros});
  return tape;  // H D Z Z Z D D D
}

INSTANTIATE_TEST_SUITE_P(
    Takes, WholeTapeTest,
    testing::Values(
        MergeCase{"CoveringEachOthersLosses",
                  MakeTape(1, "GAME", 6),
                  {{0.4, 1.0, {{2, Garbled(40, 6)}, {5, Cut(100)}}},
                   {3.1, 1.02, {{0, Lost(20, 5)}, {4, Garbled(200, 8)}, {6, Lost(150, 6)}}}}},
        MergeCase{"BlocksMissedEntirely",
                  MakeTape(2, "GAME", 6),
                  {{0.0, 1.0, {{3, Missed()}, {4, Missed()}}},
                   {9.0, 0.98, {{1, Missed()}, {6, Missed()}}}}},
        MergeCase{"ATakeThatStartsLateAndEndsEarly",
                  MakeTape(3, "GAME", 6),
                  {{0.2, 1.0, {{4, Garbled(3, 2)}, {5, Missed()}}},
                   {0.0, 1.0, {{0, Missed()}, {1, Missed()}, {6, Missed()}}}}},
        MergeCase{"IdenticalBlocksInARun",
                  WithIdenticalRun(),
                  {{0.5, 1.0, {{3, Missed()}}},
                   {1.0, 1.0, {{1, Cut(60)}, {4, Garbled(10, 4)}}},
                   {2.0, 1.01, {{2, Missed()}, {4, Missed()}}}}},
        MergeCase{"ALengthByteGarbled",
                  MakeTape(4, "GAME", 4),
                  {{0.0, 1.0, {{2, Garbled(1, 1)}}}, {0.7, 1.0, {{3, Garbled(1, 2)}}}}},
        MergeCase{"ThreeTakesDamagingOneBlockInDifferentPlaces",
                  MakeTape(5, "GAME", 4),
                  {{0.0, 1.0, {{2, Garbled(30, 6)}}},
                   {1.0, 1.0, {{2, Lost(120, 6)}, {0, Garbled(5, 3)}}},
                   {2.0, 1.03, {{2, Garbled(200, 40)}}}},
                  {2}},
        // Two readings that lost one frame each agree with each other on every shifted byte.
        MergeCase{"TwoOfThreeTakesLosingAFrameInOneBlock",
                  MakeTape(8, "GAME", 3),
                  {{0.0, 1.0, {{2, Garbled(38, 3)}}},
                   {1.0, 1.0, {{2, Lost(127, 1)}}},
                   {2.0, 1.0, {{2, Lost(216, 1)}}}},
                  {2}},
        // Readings that found the frames again, their bytes in place and the lost ones unknown,
        // even where the lost stretches of two of them nearly meet.
        MergeCase{"ThreeTakesReadingThroughDropoutsInOneBlock",
                  MakeTape(9, "GAME", 3),
                  {{0.0, 1.0, {{2, Unknown(20, 40)}}},
                   {1.0, 1.0, {{2, Unknown(61, 30)}, {1, Unknown(0, 3)}}},
                   {2.0, 1.0, {{2, Unknown(200, 58)}, {1, Garbled(100, 2)}}}},
                  {2}},
        MergeCase{"ThreeTakesAllLosingFramesInOneBlock",
                  MakeTape(6, "GAME", 3),
                  {{0.0, 1.0, {{1, Lost(10, 5)}}},
                   {1.0, 1.0, {{1, Lost(100, 7)}}},
                   {2.0, 1.0, {{1, Lost(240, 4)}}}},
                  {1}}),
    [](const auto& info) { return std::string(info.param.name); });

// Readings that do not outvote each other are not guessed at: the best of them is written and
// the block stays not good.
TEST(TakeMergeTest, ABlockNoVoteCanSettleStaysNotGood) {
  const Tape tape = MakeTape(11, "GAME", 3);
  struct Case {
    const char* name;
    std::vector<TakeRecipe> takes;
    BlockStatus status;
  };
  const Case cases[] = {
      {"two readings disagreeing",
       {{0, 1, {{2, Garbled(10, 4)}}}, {1, 1, {{2, Garbled(100, 4)}}}},
       BlockStatus::Bad},
      {"three readings damaged at one place",
       {{0, 1, {{2, Garbled(50, 4)}}}, {1, 1, {{2, Garbled(52, 4)}}}, {2, 1, {{2, Lost(51, 3)}}}},
       BlockStatus::Bad},
      // Past byte 100 only the first reading lends bytes: one reading is no majority, even
      // though its bytes pass the checksum.
      {"one reading swapping bytes, the other cut short",
       {{0, 1, {{2, Swapped(150)}}}, {1, 1, {{2, Cut(100)}}}},
       BlockStatus::Bad},
      // Where the repaired bits lie, only the swapped reading counts: one is no majority.
      {"one reading swapping bytes, the other repairing them",
       {{0, 1, {{2, Swapped(150)}}}, {1, 1, {{2, Repaired(150, 2)}}}},
       BlockStatus::Repaired},
      {"two of three readings lost the same bytes",
       {{0, 1, {{2, Unknown(50, 20)}}},
        {1, 1, {{2, Unknown(60, 20)}}},
        {2, 1, {{2, Garbled(150, 2)}}}},
       BlockStatus::Bad},
      {"both cut short",
       {{0, 1, {{2, Cut(100)}}}, {1, 1, {{2, Cut(180)}}}},
       BlockStatus::Truncated},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::vector<DecodedBlock>> takes;
    for (const TakeRecipe& recipe : c.takes) takes.push_back(MakeTake(tape, recipe));
    const MergedTape merged = MergeTakes(takes);
    ASSERT_EQ(merged.blocks.size(), tape.size());
    const auto& block = merged.blocks[2];
    EXPECT_EQ(block.block.status, c.status);
    ASSERT_TRUE(block.take.has_value());
    // The reading written is one the takes gave, the one read furthest when cut short.
    EXPECT_EQ(block.block.bytes, takes[*block.take][2].bytes);
    if (c.status == BlockStatus::Truncated) {
      EXPECT_EQ(block.block.bytesRead, 180u);
    }
    for (std::size_t i : {0, 1, 3}) EXPECT_EQ(merged.blocks[i].block.bytes, tape[i]);
  }
}

// A recording given twice counts once: its damage must not outvote anything, even where its
// reading happens to pass the checksum.
TEST(TakeMergeTest, ATakeGivenTwiceGivesWhatItGivesOnce) {
  const Tape tape = MakeTape(12, "GAME", 4);
  const auto passing = MakeTake(tape, {0, 1, {{1, Swapped(40)}, {3, Cut(30)}}});
  const auto other = MakeTake(tape, {5, 1, {{1, Cut(10)}, {2, Missed()}}});

  const std::vector<std::vector<std::vector<DecodedBlock>>> groups = {
      {passing}, {passing, passing}, {passing, other}, {passing, other, passing}};
  std::vector<MergedTape> results;
  for (const auto& takes : groups) results.push_back(MergeTakes(takes));
  for (const MergedTape& merged : results) {
    ASSERT_GE(merged.blocks.size(), 4u);
    EXPECT_EQ(merged.blocks[1].block.status, BlockStatus::Bad);
    EXPECT_EQ(merged.blocks[1].take, 0u);
  }
  EXPECT_EQ(Joined(results[0]), Joined(results[1]));
  EXPECT_EQ(Joined(results[2]), Joined(results[3]));
  for (std::size_t twice : {1, 3}) {
    for (const auto& block : results[twice].blocks)
      EXPECT_EQ(block.inTake.front(), block.inTake.back());
  }
  EXPECT_EQ(results[1].goodPerTake, (std::vector<std::size_t>{3, 3}));
  EXPECT_EQ(results[3].goodPerTake, (std::vector<std::size_t>{3, 3, 3}));
}

TEST(TakeMergeTest, TakesOfAnotherTapeAreNamed) {
  const Tape game = MakeTape(20, "GAME", 3);
  const Tape other = MakeTape(21, "OTHER", 3);
  const Tape same = MakeTape(22, "GAME", 3);  // another tape, but its header shares the name
  const auto a = MakeTake(game, {});
  const auto a2 = MakeTake(game, {0.3, 1, {{0, Garbled(20, 2)}}});
  const auto b = MakeTake(other, {});
  const auto c = MakeTake(MakeTape(23, "THIRD", 3), {});
  struct Case {
    std::vector<std::vector<DecodedBlock>> takes;
    std::size_t named;
  };
  const Case cases[] = {
      {{a, b}, 1},     {{b, a}, 1},    {{b, a, a2}, 0}, {{a, b, a2}, 1},
      {{a, a2, b}, 2}, {{a, b, c}, 1}, {{a, {}}, 1},
  };
  for (const Case& c : cases) {
    try {
      MergeTakes(c.takes);
      ADD_FAILURE() << "take " << c.named << " was not refused";
    } catch (const decode::TakesDoNotMatch& e) {
      EXPECT_EQ(e.take(), c.named);
      EXPECT_EQ(std::string(e.what()), "Take " + std::to_string(c.named + 1) +
                                           " is not of the same tape as the other takes: it "
                                           "shares no good block and no header name with them");
    }
  }
  try {
    MergeTakes({a, b}, {"\"a.wav\"", "\"b.wav\""});
    ADD_FAILURE();
  } catch (const tape::Error& e) {
    EXPECT_EQ(std::string(e.what()).substr(0, 40), "\"b.wav\" is not of the same tape as the o");
  }
  // A header name is enough, even when every block of one take is damaged.
  const auto damaged =
      MakeTake(game, {0, 1, {{1, Garbled(9, 1)}, {2, Garbled(9, 1)}, {3, Cut(7)}}});
  EXPECT_NO_THROW(MergeTakes({MakeTake(same, {}), damaged}));
}

}  // namespace

// A side split into programs: where each begins and ends, what the blocks before the first
// header become, odd and alike names, damage counted per program.
#include "TapePrograms.h"

#include <gtest/gtest.h>

#include "TapeName.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds a header block of 31 data bytes: the file type, the name padded with blanks, and two
// addresses with the low byte first, so 0x00 0x80 is 0x8000. A name longer than kHeaderNameBytes
// is cut.
Bytes Header(const std::string& name, std::uint8_t fileType = 0x01) {
  Bytes data(31, 0);
  data[0] = fileType;
  for (std::size_t i = 0; i < tape::kHeaderNameBytes; ++i) {
    data[1 + i] = i < name.size() ? static_cast<std::uint8_t>(name[i]) : ' ';
  }
  data[10] = 0x00, data[11] = 0x80;  // load 0x8000
  data[14] = 0x10, data[15] = 0x80;  // start 0x8010
  return tape::MakeBlock(tape::kHeaderBlockType, data);
}

Bytes Data(std::size_t length, std::uint8_t fill = 0x5A) {
  return tape::MakeBlock(tape::kDataBlockType, Bytes(length, fill));
}

Bytes Join(const std::vector<Bytes>& blocks) {
  Bytes tape;
  for (const Bytes& block : blocks) tape.insert(tape.end(), block.begin(), block.end());
  return tape;
}

TEST(SplitPrograms, EachHeaderBeginsAProgramAndTheBlocksBeforeTheFirstAreOneOfTheirOwn) {
  // In the joined tape the stray block is number 0, GAME takes 1 to 3 and TOOL takes 4 and 5. The
  // firstBlock values below follow from that.
  const Bytes stray = Data(7);
  const Bytes game = Join({Header("GAME"), Data(256), Data(10)});
  const Bytes tool = Join({Header("TOOL", 0x02), Data(3)});
  const Bytes tape = Join({stray, game, tool});
  const std::vector<convert::TapeProgram> programs = convert::SplitPrograms(tape);
  // Stops here on a wrong count, since the lines below index three programs.
  ASSERT_EQ(programs.size(), 3u);

  EXPECT_FALSE(programs[0].header);
  EXPECT_EQ(programs[0].name, convert::kBeforeFirstHeader);
  EXPECT_EQ(programs[0].bytes, stray);
  EXPECT_EQ(programs[0].firstBlock, 0u);
  EXPECT_EQ(programs[0].blocks, 1u);

  ASSERT_TRUE(programs[1].header);
  EXPECT_EQ(programs[1].name, "GAME");
  EXPECT_EQ(programs[1].bytes, game);
  EXPECT_EQ(programs[1].firstBlock, 1u);
  EXPECT_EQ(programs[1].blocks, 3u);
  // Only the contents of the data blocks count, 256 + 10, without the header block or the bytes
  // that frame each block.
  EXPECT_EQ(programs[1].dataBytes, 266u);
  EXPECT_EQ(programs[1].header->loadAddress, 0x8000);
  EXPECT_EQ(programs[1].header->startAddress, 0x8010);

  EXPECT_EQ(programs[2].name, "TOOL");
  EXPECT_EQ(programs[2].header->fileType, 0x02);
  EXPECT_EQ(programs[2].bytes, tool);
  EXPECT_EQ(programs[2].firstBlock, 4u);
  // Nothing is lost or doubled between them.
  EXPECT_EQ(Join({programs[0].bytes, programs[1].bytes, programs[2].bytes}), tape);
}

TEST(SplitPrograms, OddAndAlikeNamesBecomeDistinctFileNames) {
  // The padding in Header makes "" and "  " the same bytes, a name of blanks only.
  const Bytes tape = Join({Header("A/B"), Data(1), Header("a/b"), Data(1), Header("A_B"),
                           Header(""), Header("  "), Header("../X")});
  std::vector<std::string> names;
  for (const convert::TapeProgram& program : convert::SplitPrograms(tape)) {
    names.push_back(program.name);
  }
  // Names that differ only in case count as alike: "a_b" gets "-2" after "A_B", and the next "A_B"
  // gets "-3". The files thus stay apart even where the file system ignores case.
  EXPECT_EQ(names, (std::vector<std::string>{"A_B", "a_b-2", "A_B-3", "tape", "tape-2", "_._X"}));
}

TEST(SplitPrograms, DamageIsCountedWhereItLiesAndACutLastBlockStaysInItsProgram) {
  Bytes wrong = Data(20);
  // Spoils only the checksum, so the block keeps its length and the one after it is still found.
  wrong.back() ^= 0xFF;
  Bytes cut = Data(50);
  cut.resize(12);
  const Bytes tape = Join({Header("ONE"), wrong, Data(4), Header("TWO"), cut});
  const std::vector<convert::TapeProgram> programs = convert::SplitPrograms(tape);
  ASSERT_EQ(programs.size(), 2u);
  EXPECT_EQ(programs[0].damaged, 1u);
  EXPECT_EQ(programs[1].damaged, 1u);
  EXPECT_EQ(programs[1].blocks, 2u);
  // The 12 bytes left of the cut block are kept as they are, and it counts as a block and as
  // damage alike.
  EXPECT_EQ(programs[1].bytes.size(), Header("TWO").size() + 12);
  EXPECT_TRUE(convert::SplitPrograms({}).empty());
}

// A blank or a slash becomes "_", one for one, so "A  B" keeps two. A dot in front becomes "_" and
// one at the end goes. Control bytes and bytes beyond ASCII leave no trace, and a name with
// nothing usable in it becomes "tape".
TEST(FileNameOf, AProgramNameBecomesASafeFileName) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"GAME", "GAME"},       {"GAME 1", "GAME_1"},   {"A/B.", "A_B"},  {"../ETC", "_._ETC"},
      {".HIDDEN", "_HIDDEN"}, {"", "tape"},           {"..", "tape"},   {"\x01\x7f", "tape"},
      {"caf\xc3\xa9", "caf"}, {"x-y_z.1", "x-y_z.1"}, {"A  B", "A__B"}, {"*?<>|\"", "tape"},
  };
  for (const auto& [program, file] : cases) {
    EXPECT_EQ(convert::FileNameOf(program), file) << program;
  }
}

}  // namespace

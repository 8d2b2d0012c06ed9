// The block layout everything else builds on: the tests' own tape makers and plain signal
// rendering use it too, so it is checked here against literal bytes.
#include "M5Format.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "TestFiles.h"

namespace {

using testing_support::Bytes;

// The parentheses matter: braces would make a list of two bytes instead of count copies.
Bytes Repeated(std::size_t count, std::uint8_t byte) {
  return Bytes(count, byte);
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// A block is its data plus three bytes for type, length and checksum, so length byte 0 gives 256 +
// 3 = 259. There is no way to write a block without data.
TEST(M5FormatTest, LengthByteZeroStandsFor256) {
  EXPECT_EQ(tape::DataLength(1), 1u);
  EXPECT_EQ(tape::DataLength(255), 255u);
  EXPECT_EQ(tape::DataLength(0), 256u);
  EXPECT_EQ(tape::BlockSize(1), 4u);
  EXPECT_EQ(tape::BlockSize(255), 258u);
  EXPECT_EQ(tape::BlockSize(0), 259u);
  // Covers each length a block can have; 256 becomes byte 0 and must come back as 256.
  for (std::size_t n = 1; n <= 256; ++n) {
    ASSERT_EQ(tape::DataLength(tape::LengthByte(n)), n) << n;
  }
}

// The sum of the data bytes modulo 256; the type and length bytes are not summed.
TEST(M5FormatTest, BlocksCarryTheSumOfTheirData) {
  // The expected checksums are worked by hand: 0x10 + 0xF5 = 0x105 leaves 0x05, 256 ones make
  // 0x100 and leave 0x00, and 255 times 0xFF is 0xFE01 and leaves 0x01.
  struct Case {
    const char* name;
    std::uint8_t type;
    Bytes data;
    Bytes block;
  } cases[] = {
      {"one byte", 'H', {0x55}, {'H', 0x01, 0x55, 0x55}},
      {"the sum wraps", 'D', {0x10, 0xF5}, {'D', 0x02, 0x10, 0xF5, 0x05}},
      {"type and length not summed", 0x7F, {0x00, 0x00, 0x00}, {0x7F, 0x03, 0, 0, 0, 0x00}},
      {"256 bytes: length byte 0", 'D', Repeated(256, 0x01),
       Concat({{'D', 0x00}, Repeated(256, 0x01), {0x00}})},
      {"255 bytes of 0xFF", 'H', Repeated(255, 0xFF),
       Concat({{'H', 0xFF}, Repeated(255, 0xFF), {0x01}})},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tape::Checksum(c.data), c.block.back()) << c.name;
    EXPECT_EQ(tape::MakeBlock(c.type, c.data), c.block) << c.name;
  }
}

TEST(M5FormatTest, TapesSplitIntoBlocksOnlyTheLastCutShort) {
  // What a block view should report. A block cut short is neither whole nor matching, and its data
  // is whatever arrived after the length byte: for H, 2, 1, 2 both last bytes are data, and
  // neither is taken for the checksum.
  struct Expected {
    std::size_t size;
    bool whole;
    bool checksumMatches;
    Bytes data;
  };
  const Bytes full = tape::MakeBlock('D', Repeated(256, 0x48));
  struct Case {
    const char* name;
    Bytes tape;
    std::vector<Expected> blocks;
  } cases[] = {
      {"empty", {}, {}},
      {"right and wrong checksums",
       {'H', 0x01, 0x55, 0x55, 'D', 0x01, 0x01, 0x02},
       {{4, true, true, {0x55}}, {4, true, false, {0x01}}}},
      {"259 bytes, then a lone type byte",
       Concat({full, {'D'}}),
       {{259, true, true, Repeated(256, 0x48)}, {1, false, false, {}}}},
      {"cut short in its data", {'H', 0x05, 0x01, 0x02}, {{4, false, false, {0x01, 0x02}}}},
      {"cut short before its checksum", {'H', 0x02, 0x01, 0x02}, {{4, false, false, {0x01, 0x02}}}},
      {"cut short after its length byte", {'D', 0x03}, {{2, false, false, {}}}},
  };
  for (const Case& c : cases) {
    const std::vector<tape::BlockView> blocks = tape::SplitBlocks(c.tape);
    ASSERT_EQ(blocks.size(), c.blocks.size()) << c.name;
    // The views point into the tape itself, so each must begin exactly where the one before ended,
    // with no gap or overlap. The tape has to outlive them.
    const std::uint8_t* next = c.tape.data();
    for (std::size_t i = 0; i < blocks.size(); ++i) {
      const tape::BlockView& block = blocks[i];
      EXPECT_EQ(block.bytes.data(), next) << c.name << ", block " << i;
      next += block.bytes.size();
      EXPECT_EQ(block.bytes.size(), c.blocks[i].size) << c.name << ", block " << i;
      EXPECT_EQ(block.Whole(), c.blocks[i].whole) << c.name << ", block " << i;
      EXPECT_EQ(block.ChecksumMatches(), c.blocks[i].checksumMatches) << c.name << ", block " << i;
      EXPECT_EQ(Bytes(block.Data().begin(), block.Data().end()), c.blocks[i].data)
          << c.name << ", block " << i;
    }
  }
}

TEST(M5FormatTest, HeaderFieldsOfAHeaderBlock) {
  // Byte 0 is the file type, bytes 1 to 9 the name, and then come three words with the low byte
  // first: 0x00, 0x70 reads as 0x7000. The spaces and zeros that fill up the name are mixed here,
  // and all of them are trimmed from its end.
  Bytes data = {0x01, 'G',  'A',  'M',  'E',  ' ',  ' ',  '\0',
                ' ',  '\0', 0x00, 0x70, 0x34, 0x12, 0xCD, 0xAB};
  const std::optional<tape::HeaderFields> fields = tape::ReadHeaderFields('H', data);
  ASSERT_TRUE(fields.has_value());
  EXPECT_EQ(fields->fileType, 0x01);
  EXPECT_EQ(fields->name, "GAME");
  EXPECT_EQ(fields->loadAddress, 0x7000);
  EXPECT_EQ(fields->length, 0x1234);
  EXPECT_EQ(fields->startAddress, 0xABCD);

  EXPECT_FALSE(tape::ReadHeaderFields('D', data).has_value()) << "not a header block";
  // One byte short of 16, the last word is incomplete, so no fields are given at all rather than
  // some of them.
  data.pop_back();
  EXPECT_FALSE(tape::ReadHeaderFields('H', data).has_value()) << "15 data bytes";
}

TEST(M5FormatTest, TypeBytesAsText) {
  struct Case {
    std::uint8_t type;
    const char* text;
  } cases[] = {{'H', "H"}, {'d', "d"}, {'Z', "Z"}, {'1', "0x31"}, {0x00, "0x00"}, {0xFF, "0xFF"}};
  // Letters stand for themselves, but a digit is shown in hex although it is printable. The type
  // is cast to int because a byte would be printed as a character.
  for (const Case& c : cases) EXPECT_EQ(tape::TypeText(c.type), c.text) << int(c.type);
}

}  // namespace

/*
 * Checks how bytes are recovered from a packed bit stream: a 1 followed by a 0 opens a frame, and
 * the next eight bits are its data. Hand-written bit strings pin down the rules, then long inputs
 * are cut into chunks of several sizes, since a frame may lie across any cut and the framer must
 * carry its state over. The file stage is held to the same result.
 */
#include "Framer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "BitFiles.h"
#include "StageFeeding.h"
#include "Stages.h"
#include "TestFiles.h"

namespace {

using testing_support::Bytes;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

using testing_support::FrameBits;
using testing_support::PackBits;

Bytes FrameBytes(const Bytes& bitFile, std::size_t chunk) {
  return testing_support::FeedInChunks(tape::Framer(), bitFile, chunk);
}

TEST(FramerTest, FramingRules) {
  // A frame's last data bit can serve as the 1 that opens the next: 0xFF followed by nine 0s gives
  // 0x00 as well. In the padding case 14 bits are filled up to 16, so the data bits are 11111100,
  // which is 0x3F with the lowest bit first.
  struct Case {
    const char* name;
    std::string bits;
    Bytes bytes;
  } cases[] = {
      {"1, 0 then 1 and seven 0s", "1010000000", {0x01}},
      {"data bits least significant first",
       "10"
       "01100000",
       {0x06}},
      {"a 0 at the very start starts nothing", "011111111", {}},
      {"a 0 after a 0 while hunting starts nothing", FrameBits(0x00) + "0" + "11111111", {0x00}},
      {"a frame ending in 1, then a 0, starts the next frame",
       FrameBits(0xFF) + "000000000",
       {0xFF, 0x00}},
      {"a frame ending in 1 then 1, 0 as usual", FrameBits(0x80) + FrameBits(0x81), {0x80, 0x81}},
      {"an incomplete frame is dropped",
       "1011111111"
       "10111",
       {0xFF}},
      {"the padding zeros complete a frame", "11111110111111", {0x3F}},
      {"ones alone frame nothing", std::string(100, '1'), {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FrameBytes(PackBits(c.bits), 1), c.bytes) << c.name;
  }
}

// Every byte value framed back to back behind a leader gives the bytes back, whole, in
// odd-sized chunks, a byte at a time and through the file stage.
TEST(FramerTest, FramesComeBackWhateverTheChunks) {
  std::mt19937 random(3);
  Bytes bytes;
  for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<std::uint8_t>(i));
  for (int i = 0; i < 5000; ++i) bytes.push_back(static_cast<std::uint8_t>(random()));
  // Ones alone never open a frame, so the leader adds no bytes to the output.
  std::string bits(315, '1');
  for (const std::uint8_t byte : bytes) bits += FrameBits(byte);
  // The last 1 and the padding zeros after it open one more frame, but too few bits follow to
  // complete it, so it adds nothing.
  const Bytes bitFile = PackBits(bits + "1");

  for (const std::size_t chunk :
       {bitFile.size(), std::size_t{1}, std::size_t{7}, std::size_t{16384}}) {
    EXPECT_EQ(FrameBytes(bitFile, chunk), bytes) << "chunk " << chunk;
  }
  TempDir dir;
  WriteFile(dir / "bits", bitFile);
  tape::BitsToBytes(dir / "bits", dir / "bytes");
  EXPECT_EQ(ReadFile(dir / "bytes"), bytes);
}

// Random bits frame into some bytes; how the input is cut must not change which.
TEST(FramerTest, ChunkingNeverChangesTheResult) {
  std::mt19937 random(5);
  Bytes bitFile(100000);
  for (std::uint8_t& byte : bitFile) byte = static_cast<std::uint8_t>(random());
  const Bytes whole = FrameBytes(bitFile, bitFile.size());
  // Makes sure the comparison below is about real output and not two empty results.
  ASSERT_GT(whole.size(), 10000u);
  for (const std::size_t chunk : {1, 3, 4093, 16384}) {
    EXPECT_EQ(FrameBytes(bitFile, chunk), whole) << "chunk " << chunk;
  }
}

}  // namespace

/*
 * Checks the WAVE header at both ends of the file sizes it can describe, reading its little-endian
 * fields back by byte offset.
 */
#include "WaveHeader.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "Errors.h"
#include "LittleEndian.h"

namespace {

using testing_support::ReadLe32;

TEST(WaveHeaderTest, LargestFileTheSizeFieldsCanDescribe) {
  // RIFF size = file size - 8 must fit in 32 bits: 44 + 2 x samples - 8 <= 0xFFFFFFFF.
  EXPECT_EQ(tape::kMaxWaveSamples, 2147483629u);
  const auto header = tape::WaveHeader(192000, 44 + 2 * tape::kMaxWaveSamples);
  // The file has 4294967302 bytes; less 8 that is 0xFFFFFFFE, and less the 44-byte header
  // 0xFFFFFFDA.
  EXPECT_EQ(ReadLe32(header, 4), 0xFFFFFFFEu);
  EXPECT_EQ(ReadLe32(header, 40), 0xFFFFFFDAu);
  EXPECT_EQ(ReadLe32(header, 24), 192000u);
  EXPECT_EQ(ReadLe32(header, 28), 384000u);
}

TEST(WaveHeaderTest, RefusesSizesItCannotDescribe) {
  // 43 is one byte short of a header, and one sample too many makes the RIFF size exactly 2^32.
  for (const std::uint64_t size :
       {std::uint64_t{0}, std::uint64_t{43}, 44 + 2 * (tape::kMaxWaveSamples + 1),
        tape::kMaxWaveFileSize + 1}) {
    try {
      tape::WaveHeader(44100, size);
      ADD_FAILURE() << size << " accepted";
    } catch (const tape::Error& e) {
      EXPECT_EQ(e.what(),
                "A WAVE header cannot describe a file of " + std::to_string(size) + " bytes");
    }
  }
}

}  // namespace

#include "WaveHeader.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "Errors.h"

namespace {

std::uint32_t Field32(const tape::WaveHeaderBytes& header, std::size_t offset) {
  return header[offset] | header[offset + 1] << 8 | header[offset + 2] << 16 |
         static_cast<std::uint32_t>(header[offset + 3]) << 24;
}

TEST(WaveHeaderTest, LargestFileTheSizeFieldsCanDescribe) {
  // RIFF size = file size - 8 must fit in 32 bits: 44 + 2 x samples - 8 <= 0xFFFFFFFF.
  EXPECT_EQ(tape::kMaxWaveSamples, 2147483629u);
  const auto header = tape::WaveHeader(192000, 44 + 2 * tape::kMaxWaveSamples);
  EXPECT_EQ(Field32(header, 4), 0xFFFFFFFEu);
  EXPECT_EQ(Field32(header, 40), 0xFFFFFFDAu);
  EXPECT_EQ(Field32(header, 24), 192000u);
  EXPECT_EQ(Field32(header, 28), 384000u);
}

TEST(WaveHeaderTest, RefusesSizesItCannotDescribe) {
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

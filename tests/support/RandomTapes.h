// Random ".m5" tapes of every shape the tests, fuzz targets and benchmarks need, from one maker
// and a recipe, built on the block layout of M5Format.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>

#include "TestFiles.h"

namespace testing_support {

// "One in N" chances are off at 0.
struct TapeRecipe {
  // This many blocks; or, when minBytes is not 0, as many as make the tape at least that long.
  std::size_t blocks = 8;
  std::size_t minBytes = 0;
  // Data bytes per block: 1 to maxData, evenly, and all 256 once in fullBlockOneIn blocks.
  std::size_t maxData = 256;
  unsigned fullBlockOneIn = 0;
  // Type bytes "H" and "D"; with anyType, also 0x00, 0xFF and now and then any value.
  bool anyType = false;
  // Data bytes from firstByte on, alphabet values in all; once in typeInDataOneIn an "H" or "D".
  std::uint8_t firstByte = 0;
  unsigned alphabet = 256;
  unsigned typeInDataOneIn = 0;
  // The right checksum, except once in randomChecksumOneIn blocks one drawn like a data byte.
  unsigned randomChecksumOneIn = 0;
  // Once in cutLastOneIn tapes the last block is cut short, from a lone type byte up to all
  // but its checksum.
  unsigned cutLastOneIn = 0;
};

Bytes RandomTape(std::mt19937& random, const TapeRecipe& recipe);

// Anything a tape file may hold: 0 to maxBlocks blocks of any type, 1 to maxData data bytes
// (now and then 256), checksums right or wrong, and now and then a last block cut short.
Bytes AnyTape(std::mt19937& random, std::size_t maxBlocks, std::size_t maxData);

// A tape that "wave to m5" gives back unchanged: whole "H" and "D" blocks with the right
// checksums, until it holds at least minBytes.
Bytes WellFormedTape(std::mt19937& random, std::size_t minBytes);

}  // namespace testing_support

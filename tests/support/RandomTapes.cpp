/*
 * Builds tapes block by block from the caller's random generator. RandomTape follows a recipe, and
 * the two functions after it only fill in recipes, one for arbitrary tapes and one for well-formed
 * ones. The tape depends on the order of the draws, so adding, dropping or moving one changes what
 * a given seed produces.
 */
#include "RandomTapes.h"

#include <iterator>

#include "M5Format.h"

namespace testing_support {
namespace {

// An n of 0 returns before drawing, so a feature that is off leaves the random sequence as it was.
bool OneIn(std::mt19937& random, unsigned n) {
  return n != 0 && random() % n == 0;
}

std::uint8_t Type(std::mt19937& random, bool anyType) {
  static constexpr std::uint8_t kOdd[] = {tape::kHeaderBlockType,
                                          tape::kDataBlockType,
                                          tape::kHeaderBlockType,
                                          tape::kDataBlockType,
                                          0x00,
                                          0xFF};
  if (!anyType) return random() % 2 ? tape::kHeaderBlockType : tape::kDataBlockType;
  if (OneIn(random, 3)) return static_cast<std::uint8_t>(random());
  return kOdd[random() % std::size(kOdd)];
}

}  // namespace

Bytes RandomTape(std::mt19937& random, const TapeRecipe& recipe) {
  // maxData must be at least 1, or the range is empty.
  std::uniform_int_distribution<std::size_t> dataLength(1, recipe.maxData);
  const auto dataByte = [&] {
    if (OneIn(random, recipe.typeInDataOneIn)) {
      return random() % 2 ? tape::kHeaderBlockType : tape::kDataBlockType;
    }
    // Wraps past 255: firstByte 250 with alphabet 10 gives 250 to 255 and 0 to 3. An alphabet of 0
    // would divide by zero.
    return static_cast<std::uint8_t>(recipe.firstByte + random() % recipe.alphabet);
  };
  Bytes tape;
  std::size_t last = 0;
  for (std::size_t b = 0; recipe.minBytes != 0 ? tape.size() < recipe.minBytes : b < recipe.blocks;
       ++b) {
    const std::uint8_t type = Type(random, recipe.anyType);
    Bytes data(OneIn(random, recipe.fullBlockOneIn) ? tape::kMaxBlockData : dataLength(random));
    for (std::uint8_t& byte : data) byte = dataByte();
    Bytes block = tape::MakeBlock(type, data);
    if (OneIn(random, recipe.randomChecksumOneIn)) block.back() = dataByte();
    last = tape.size();
    tape.insert(tape.end(), block.begin(), block.end());
  }
  if (!tape.empty() && OneIn(random, recipe.cutLastOneIn)) {
    // A last block of 4 bytes keeps 1, 2 or 3.
    tape.resize(last + 1 + random() % (tape.size() - last - 1));
  }
  return tape;
}

Bytes AnyTape(std::mt19937& random, std::size_t maxBlocks, std::size_t maxData) {
  TapeRecipe recipe;
  recipe.blocks = random() % (maxBlocks + 1);
  recipe.maxData = maxData;
  recipe.fullBlockOneIn = 16;
  recipe.anyType = true;
  recipe.randomChecksumOneIn = 2;
  recipe.cutLastOneIn = 3;
  return RandomTape(random, recipe);
}

Bytes WellFormedTape(std::mt19937& random, std::size_t minBytes) {
  TapeRecipe recipe;
  recipe.minBytes = minBytes;
  return RandomTape(random, recipe);
}

}  // namespace testing_support

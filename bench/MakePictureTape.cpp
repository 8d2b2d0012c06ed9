// Writes a tape of many short blocks for pictures of long recordings (scripts/screenshot):
//   make_picture_tape <blocks> <path>
// A header block, then data blocks of 1 to 16 bytes. Every 97th block of the tape's first half
// (the second of a shorter tape) and the one at three quarters have a wrong checksum, so that
// written without repair (encode --no-fix-checksum) they are read back bad.
#include <algorithm>
#include <cstdint>
#include <exception>
#include <iostream>
#include <random>
#include <string>

#include "M5Format.h"
#include "TestFiles.h"

namespace {

constexpr std::size_t kLongestData = 16;
constexpr std::size_t kBadEvery = 97;
constexpr std::size_t kHeaderBytes = 31;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: make_picture_tape <blocks> <path>\n";
    return 2;
  }
  try {
    const std::size_t blocks = std::stoul(argv[1]);
    std::mt19937 random(1);
    testing_support::Bytes tape;
    testing_support::Bytes header(kHeaderBytes, ' ');
    header[0] = 1;
    const std::string name = "PICTURE";
    std::copy(name.begin(), name.end(), header.begin() + 1);
    tape = tape::MakeBlock(tape::kHeaderBlockType, header);
    for (std::size_t i = 1; i < blocks; ++i) {
      testing_support::Bytes data(1 + random() % kLongestData);
      for (auto& byte : data) byte = static_cast<std::uint8_t>(random());
      testing_support::Bytes block = tape::MakeBlock(tape::kDataBlockType, data);
      const bool bad = (i % kBadEvery == std::min(blocks, kBadEvery) / 2 && 2 * i <= blocks) ||
                       i == blocks * 3 / 4;
      if (bad) block.back() ^= 0x5A;
      tape.insert(tape.end(), block.begin(), block.end());
    }
    testing_support::WriteFile(argv[2], tape);
  } catch (const std::exception& e) {
    std::cerr << "make_picture_tape: " << e.what() << "\n";
    return 1;
  }
  return 0;
}

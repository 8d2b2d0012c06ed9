/*
 * Turns a fuzz input into numbers, byte runs and chunk sizes that depend on its bytes alone, so a
 * replayed input takes the same path.
 */
#include "FuzzSupport.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace fuzz {

void Fail(const std::string& what) {
  std::fprintf(stderr, "property does not hold: %s\n", what.c_str());
  std::abort();
}

std::uint32_t Input::U32() {
  std::uint32_t value = 0;
  // Lowest byte first: 01 02 00 00 gives 513. Bytes past the end count as 0.
  for (int i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(Byte()) << (8 * i);
  return value;
}

Bytes Input::Rest(std::size_t limit) {
  const std::size_t n = used_ < size_ ? std::min(limit, size_ - used_) : 0;
  Bytes rest(data_ + used_, data_ + used_ + n);
  used_ += n;
  return rest;
}

Chunks::Chunks(std::span<const std::uint8_t> seedFrom, std::size_t maxChunk)
    : state_(0xcbf29ce484222325ull), maxChunk_(maxChunk) {
  // FNV-1a over the seed bytes; an empty seed leaves the starting state as it is.
  for (const std::uint8_t byte : seedFrom) state_ = (state_ ^ byte) * 0x100000001b3ull;
}

std::size_t Chunks::operator()() {
  // splitmix64
  std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ull);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  z ^= z >> 31;
  // Small chunks mostly, so that boundaries fall inside samples and frames often.
  const std::size_t limit = (z & 3) == 0 ? maxChunk_ : std::min<std::size_t>(maxChunk_, 8);
  // Adding 1 turns remainders 0 to 7 into sizes 1 to 8, never an empty chunk. maxChunk must be at
  // least 1, or this divides by zero.
  return 1 + static_cast<std::size_t>((z >> 8) % limit);
}

const std::string& ScratchDir() {
  // Removed when the process ends normally, as libFuzzer's runs do.
  static const testing_support::TempDir dir("tallowin-fuzz");
  return dir.path();
}

}  // namespace fuzz

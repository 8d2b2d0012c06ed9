// What the fuzz targets share beyond the test helpers (tests/support): a property check that
// turns a failure into a crash libFuzzer reports, a reader that takes numbers off the front of
// an input, chunk sizes drawn from the input, and a private scratch folder for the file stages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "TestFiles.h"

namespace fuzz {

using testing_support::Bytes;

// Prints what does not hold and aborts, so that libFuzzer keeps the input as a crash.
[[noreturn]] void Fail(const std::string& what);
inline void Check(bool holds, const char* what) {
  if (!holds) Fail(what);
}

// Takes bytes and numbers off the front of the input; past its end every read gives 0.
class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint8_t Byte() { return used_ < size_ ? data_[used_++] : 0; }
  std::uint32_t U32();
  // What is left, at most limit bytes.
  Bytes Rest(std::size_t limit = SIZE_MAX);
  bool Empty() const { return used_ >= size_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t used_ = 0;
};

// Chunk sizes from 1 to maxChunk, a sequence fixed by seed, so that a failing split replays;
// for testing_support::FeedInPieces.
class Chunks {
 public:
  Chunks(std::span<const std::uint8_t> seedFrom, std::size_t maxChunk);
  std::size_t operator()();

 private:
  std::uint64_t state_;
  std::size_t maxChunk_;
};

// A folder of this process's own, made on first use below $TMPDIR (or /tmp) and removed at exit.
const std::string& ScratchDir();

}  // namespace fuzz

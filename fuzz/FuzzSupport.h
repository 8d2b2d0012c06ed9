// What the fuzz targets share: a property check that turns a failure into a crash libFuzzer
// reports, a reader that takes numbers off the front of an input, chunk sizes drawn from the
// input, and a private scratch folder for the file stages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace fuzz {

using Bytes = std::vector<std::uint8_t>;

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

// Chunk sizes from 1 to maxChunk, a sequence fixed by seed, so that a failing split replays.
class Chunks {
 public:
  Chunks(std::span<const std::uint8_t> seedFrom, std::size_t maxChunk);
  std::size_t Next();

 private:
  std::uint64_t state_;
  std::size_t maxChunk_;
};

// Feeds data to a streaming stage (Feed(span, out) / Finish(out)) in the given chunk sizes;
// chunk 0 feeds it whole.
template <typename Stage>
Bytes FeedInChunks(Stage stage, std::span<const std::uint8_t> data, Chunks* chunks) {
  Bytes out;
  for (std::size_t at = 0; at < data.size();) {
    const std::size_t n =
        chunks == nullptr ? data.size() - at : std::min(chunks->Next(), data.size() - at);
    stage.Feed(data.subspan(at, n), out);
    at += n;
  }
  stage.Finish(out);
  return out;
}

// A folder of this process's own, made on first use below $TMPDIR (or /tmp) and removed at exit.
const std::string& ScratchDir();
Bytes ReadFile(const std::string& path);
void WriteFile(const std::string& path, std::span<const std::uint8_t> bytes);
bool Exists(const std::string& path);

}  // namespace fuzz

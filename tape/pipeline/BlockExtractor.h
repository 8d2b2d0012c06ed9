// Stage 3 of "wave to m5": the block extractor. Among the framed bytes it skips everything up
// to an "H" or "D", takes that as a block's type byte and copies the block unchanged: type,
// length byte L, then L data bytes (256 when L is 0) and the checksum. Scanning resumes after
// the block, so an "H" or "D" inside one is content. Nothing is validated.
//
// It streams, as its file stage feeds it the byte file: bytes go in chunks of any size and a
// chunk boundary never changes a result. A block that the data cuts short yields the bytes
// that are there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tape {

class BlockExtractor {
 public:
  // Takes the next bytes of the byte file and appends the bytes of blocks to out.
  void Feed(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& out);
  // Ends the input. A cut-short block has already been copied as far as it goes, so nothing is
  // appended. Nothing may be fed afterwards.
  void Finish(std::vector<std::uint8_t>& out);

 private:
  enum class State { Hunting, LengthNext, Copying };
  State state_ = State::Hunting;
  std::size_t toCopy_ = 0;
};

}  // namespace tape

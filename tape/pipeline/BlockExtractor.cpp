#include "BlockExtractor.h"

#include <algorithm>

#include "M5Format.h"
#include "Signal.h"

namespace tape {

void BlockExtractor::Feed(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& out) {
  auto next = data.begin();
  const auto end = data.end();
  while (next != end) {
    switch (state_) {
      case State::Hunting:
        next = std::find_if(next, end, [](std::uint8_t byte) {
          return byte == kHeaderBlockType || byte == kDataBlockType;
        });
        if (next == end) break;
        out.push_back(*next++);
        state_ = State::LengthNext;
        break;
      case State::LengthNext:
        // The rest of the block: data bytes and checksum.
        toCopy_ = BlockSize(*next) - 2;
        out.push_back(*next++);
        state_ = State::Copying;
        break;
      case State::Copying: {
        const std::size_t n = std::min<std::size_t>(toCopy_, end - next);
        out.insert(out.end(), next, next + n);
        next += n;
        toCopy_ -= n;
        if (toCopy_ == 0) state_ = State::Hunting;
        break;
      }
    }
  }
}

// Blocks are copied as their bytes arrive, a cut-short one as far as it goes.
void BlockExtractor::Finish(std::vector<std::uint8_t>& /*out*/) {}

}  // namespace tape

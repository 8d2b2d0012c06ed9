#include "tape/Framer.h"

namespace tape {

void Framer::Feed(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& out) {
  std::uint32_t bitsLeft = bitsLeft_;
  std::uint32_t byte = byte_;
  std::uint32_t previousBit = previousBit_;
  for (const std::uint8_t packed : data) {
    for (int shift = 7; shift >= 0; --shift) {
      const std::uint32_t bit = (packed >> shift) & 1u;
      if (bitsLeft == 0) {
        // The 1 before this 0 was the frame's short cycle, this 0 its long one.
        if (bit == 0 && previousBit == 1) {
          bitsLeft = 8;
          byte = 0;
        }
      } else {
        --bitsLeft;
        byte |= bit << (7 - bitsLeft);
        if (bitsLeft == 0) {
          out.push_back(static_cast<std::uint8_t>(byte));
          byte = 0;
        }
      }
      previousBit = bit;
    }
  }
  bitsLeft_ = bitsLeft;
  byte_ = byte;
  previousBit_ = previousBit;
}

// An incomplete frame is dropped: there is nothing to hand on.
void Framer::Finish(std::vector<std::uint8_t>& /*out*/) {}

}  // namespace tape

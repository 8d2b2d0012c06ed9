/*
 * Turns samples into packed bits by the distance between edges, then finds byte frames in such
 * bits. PlainFrames takes what PlainBits returns, and reads the zeros that fill the last byte as
 * bits too.
 */
#include "PlainStages.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace testing_support {

Bytes PlainBits(std::span<const std::uint8_t> recording, bool inverted) {
  Bytes packed;
  std::size_t count = 0;
  std::size_t lastEdge = 0;
  bool inRun = false;
  for (std::size_t p = 0; p < recording.size() / 2; ++p) {
    const bool wanted = ((recording[2 * p + 1] & 0x80) != 0) != inverted;
    if (wanted && !inRun) {
      const std::size_t distance = p - lastEdge;
      // Moved on even when the distance gives no bit, so a long gap costs one bit and the next
      // distance starts here.
      lastEdge = p;
      if (distance < 40) {
        if (count % 8 == 0) packed.push_back(0);
        if (distance < 23) packed.back() |= static_cast<std::uint8_t>(0x80 >> (count % 8));
        ++count;
      }
    }
    inRun = wanted;
  }
  return packed;
}

Bytes PlainFrames(std::span<const std::uint8_t> bitFile) {
  std::vector<int> bits;
  for (const std::uint8_t byte : bitFile) {
    for (int k = 7; k >= 0; --k) bits.push_back((byte >> k) & 1);
  }
  Bytes bytes;
  std::size_t i = 1;
  while (i < bits.size()) {
    if (!(bits[i - 1] == 1 && bits[i] == 0)) {
      ++i;
      continue;
    }
    // The eighth data bit is bits[i + 8], so that index must exist.
    if (i + 8 >= bits.size()) break;  // the frame would end past the last bit
    std::uint8_t byte = 0;
    for (int k = 0; k < 8; ++k) byte |= static_cast<std::uint8_t>(bits[i + 1 + k] << k);
    bytes.push_back(byte);
    // The frame's last data bit is the previous bit of the next one.
    i += 9;
  }
  return bytes;
}

}  // namespace testing_support

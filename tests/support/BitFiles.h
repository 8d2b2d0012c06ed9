// Bit files written by hand: bits as text ("1010..."), the bits of a byte frame, and their
// packing eight to a byte as the demodulator writes them.
#pragma once

#include <cstdint>
#include <string>

#include "TestFiles.h"

namespace testing_support {

// The bits of a byte frame: 1, 0, then the data bits least significant first.
inline std::string FrameBits(std::uint8_t byte) {
  std::string bits = "10";
  for (int i = 0; i < 8; ++i) bits += (byte >> i) & 1 ? '1' : '0';
  return bits;
}

// First bit in bit 7, the last byte filled with zeros.
inline Bytes PackBits(const std::string& bits) {
  Bytes packed((bits.size() + 7) / 8, 0);
  for (std::size_t i = 0; i < bits.size(); ++i) {
    if (bits[i] == '1') packed[i / 8] |= static_cast<std::uint8_t>(0x80 >> (i % 8));
  }
  return packed;
}

}  // namespace testing_support

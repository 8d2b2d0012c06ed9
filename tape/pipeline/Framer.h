// Stage 2 of "wave to m5": the byte framer. It reads the bit file's bits from bit 7 down, hunts
// for the 1, 0 pair that opens a byte frame and collects the eight data bits that follow, least
// significant first. The previous bit is carried through data bits too, so a frame ending in 1
// followed at once by a 0 opens the next frame on that 0.
//
// It streams: bytes of the bit file go in chunks of any size; a chunk boundary never changes a
// result.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace tape {

class Framer {
 public:
  // Takes the next bytes of the bit file and appends every completed frame's byte to out.
  void Feed(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& out);
  // Ends the input; a frame still incomplete is dropped, so nothing is appended. Nothing may be
  // fed afterwards.
  void Finish(std::vector<std::uint8_t>& out);

 private:
  std::uint32_t bitsLeft_ = 0;  // 0 while hunting
  std::uint32_t byte_ = 0;
  std::uint32_t previousBit_ = 0;
};

}  // namespace tape

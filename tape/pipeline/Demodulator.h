// Stage 1 of "wave to m5": the pulse-period demodulator. The recording is read as raw 16-bit
// little-endian words from its first byte (any header is demodulated like the rest) and only
// the sign bit of each is looked at. The distance between two successive edges into the wanted
// sign is one whole cycle: short gives a 1, long a 0, longer still no bit. Bits leave packed
// eight to a byte, the first in bit 7.
//
// It streams: bytes go in as they come, in chunks of any size (a sample may straddle two), and
// a chunk boundary never changes a result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tape {

// Demodulator limits, in samples between two edges of the same direction: below the first a
// cycle is short (a 1 bit), below the second long (a 0 bit), beyond it no bit.
inline constexpr std::uint32_t kShortCycleLimit = 23;
inline constexpr std::uint32_t kLongCycleLimit = 40;

class Demodulator {
 public:
  // The hot loop comes four times: for the processor's baseline instruction set, with the
  // popcnt and BMI1 bit instructions, with AVX2 as well, and with AVX-512 (BW, VL, VBMI2) and
  // BMI2. Best takes the last the processor has; a later one asked for and missing falls back
  // to the one before. All give the same bits: tests compare them.
  enum class Instructions { Best, WideVectors, BitManipulation, Baseline };

  // inverted false: an edge goes into a negative sample; true: into a zero or positive one.
  explicit Demodulator(bool inverted) : Demodulator(inverted, Instructions::Best) {}
  Demodulator(bool inverted, Instructions instructions);

  // Takes the next bytes of the recording and appends every completed bit-file byte to out.
  void Feed(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& out);
  // Ends the input: a trailing odd byte is dropped and bits left over are appended as one
  // byte, in its high positions with zeros below. Nothing may be fed afterwards.
  void Finish(std::vector<std::uint8_t>& out);

 private:
  bool inverted_;
  Instructions kernel_;
  // Bytes fed so far is odd: the next byte is the high half of a sample.
  bool highByteNext_ = false;
  bool inRun_ = false;
  std::uint64_t position_ = 0;  // of the next sample
  std::uint64_t lastEdge_ = 0;
  // Bits not yet written, the first in the highest of the bitCount_ low positions.
  std::uint64_t bits_ = 0;
  std::uint32_t bitCount_ = 0;
};

}  // namespace tape

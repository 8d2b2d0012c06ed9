// The cassette signal's constants, shared by the synthesiser and the demodulator so that the
// two directions cannot drift apart.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tape {

// Levels of the square wave.
inline constexpr std::int16_t kHighLevel = 32767;
inline constexpr std::int16_t kLowLevel = -32768;

// A short half-period lasts 7 samples at this rate; every length scales with the rate.
inline constexpr std::uint32_t kReferenceRate = 44100;
inline constexpr std::uint32_t kShortHalfPeriodAtReference = 7;
// The largest rate for which 7 x rate fits in 32 bits.
inline constexpr std::int32_t kMaxSampleRate = 613566756;

// Block types that the extractor recognises.
inline constexpr std::uint8_t kHeaderBlockType = 'H';
inline constexpr std::uint8_t kDataBlockType = 'D';

// Demodulator limits, in samples between two edges of the same direction: below the first a
// cycle is short (a 1 bit), below the second long (a 0 bit), beyond it no bit.
inline constexpr std::uint32_t kShortCycleLimit = 23;
inline constexpr std::uint32_t kLongCycleLimit = 40;

// Stages 1 and 2 read their input in chunks of this size, through one buffer each.
inline constexpr std::size_t kChunkBytes = 16384;

inline constexpr std::size_t kWaveHeaderSize = 44;

// Bytes of a block with length byte L: type, length, L data bytes (256 when L is 0), checksum.
constexpr std::size_t BlockSize(std::uint8_t lengthByte) {
  return (lengthByte == 0 ? 256u : lengthByte) + 3u;
}

}  // namespace tape

#include "tape/Demodulator.h"

#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "tape/Signal.h"

namespace tape {
namespace {

// The sign bits of 32 samples, sample k in bit k.
inline std::uint32_t SignsOf32(const std::uint8_t* bytes) {
#if defined(__SSE2__)
  // Packing with signed saturation keeps each sample's sign in a byte of its own.
  const auto* words = reinterpret_cast<const __m128i*>(bytes);
  const __m128i low = _mm_packs_epi16(_mm_loadu_si128(words), _mm_loadu_si128(words + 1));
  const __m128i high = _mm_packs_epi16(_mm_loadu_si128(words + 2), _mm_loadu_si128(words + 3));
  return static_cast<std::uint32_t>(_mm_movemask_epi8(low)) |
         static_cast<std::uint32_t>(_mm_movemask_epi8(high)) << 16;
#else
  std::uint32_t signs = 0;
  for (int k = 0; k < 32; ++k) signs |= static_cast<std::uint32_t>(bytes[2 * k + 1] >> 7) << k;
  return signs;
#endif
}

}  // namespace

Demodulator::Demodulator(bool inverted) : inverted_(inverted) {}

void Demodulator::Feed(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& out) {
  // The hot path: the state lives in locals, and 32 samples at a time are reduced to the mask
  // of their edges, so that only the edges are visited one by one.
  const std::uint8_t* bytes = data.data();
  std::size_t size = data.size();
  bool inRun = inRun_;
  std::uint64_t position = position_;
  std::uint64_t lastEdge = lastEdge_;
  std::uint32_t bits = bits_;
  std::uint32_t bitCount = bitCount_;

  const auto edge = [&](std::uint64_t at) {
    const std::uint64_t distance = at - lastEdge;
    lastEdge = at;
    if (distance < kLongCycleLimit) {
      bits = (bits << 1) | (distance < kShortCycleLimit ? 1u : 0u);
      if (++bitCount == 8) {
        out.push_back(static_cast<std::uint8_t>(bits));
        bits = 0;
        bitCount = 0;
      }
    }
  };
  const auto sample = [&](std::uint8_t highHalf) {
    const bool wanted = ((highHalf & 0x80) != 0) != inverted_;
    if (wanted && !inRun) edge(position);
    inRun = wanted;
    ++position;
  };

  if (highByteNext_ && size > 0) {
    // The high half of a sample whose low half ended the previous chunk.
    sample(bytes[0]);
    ++bytes;
    --size;
    highByteNext_ = false;
  }
  const std::uint32_t flip = inverted_ ? ~0u : 0u;
  for (; size >= 64; bytes += 64, size -= 64, position += 32) {
    const std::uint32_t wanted = SignsOf32(bytes) ^ flip;
    std::uint32_t edges = wanted & ~((wanted << 1) | (inRun ? 1u : 0u));
    inRun = (wanted >> 31) != 0;
    for (; edges != 0; edges &= edges - 1) edge(position + std::countr_zero(edges));
  }
  for (; size >= 2; bytes += 2, size -= 2) sample(bytes[1]);
  if (size == 1) highByteNext_ = true;

  inRun_ = inRun;
  position_ = position;
  lastEdge_ = lastEdge;
  bits_ = bits;
  bitCount_ = bitCount;
}

void Demodulator::Finish(std::vector<std::uint8_t>& out) {
  if (bitCount_ > 0) {
    out.push_back(static_cast<std::uint8_t>(bits_ << (8 - bitCount_)));
    bits_ = 0;
    bitCount_ = 0;
  }
}

}  // namespace tape

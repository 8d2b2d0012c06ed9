#include "Demodulator.h"

#include <algorithm>
#include <array>
#include <bit>

#include "Signal.h"

// Where the compiler can build a function for a later instruction set and the processor says
// whether it has it, the hot loop comes four times: for the x86-64 baseline, with popcnt and
// the BMI1 bit instructions, with AVX2 as well, and with AVX-512 and BMI2.
#if defined(__x86_64__) && defined(__GNUC__)
#define TAPE_LATER_INSTRUCTIONS 1
#endif

#if defined(TAPE_LATER_INSTRUCTIONS)
#include <cpuid.h>
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// Without popcnt, std::popcount is a library call.
inline std::size_t Ones(std::uint64_t x) {
  x -= (x >> 1) & 0x5555'5555'5555'5555;
  x = (x & 0x3333'3333'3333'3333) + ((x >> 2) & 0x3333'3333'3333'3333);
  x = (x + (x >> 4)) & 0x0F0F'0F0F'0F0F'0F0F;
  return static_cast<std::size_t>((x * 0x0101'0101'0101'0101) >> 56);
}

// Hides a value from the optimiser, which would otherwise turn the fixed steps below back into
// a loop that leaves when the mask is empty: the very branch they are there to avoid.
inline void Opaque(std::uint64_t& value) {
#if defined(__GNUC__)
  asm("" : "+r"(value));
#else
  (void)value;
#endif
}

// Words of 64 samples whose edges are gathered before they are measured.
constexpr std::size_t kBatchWords = 64;
// Edge positions taken from every word without looking at how many it has; the square waves
// that convert have at most 5 edges in 64 samples.
constexpr std::size_t kBlindEdges = 8;

// The demodulator's state while a chunk is worked through.
struct Scan {
  bool inRun;
  std::uint64_t position;
  std::uint64_t lastEdge;
  std::uint64_t bits;
  std::uint32_t bitCount;
  std::vector<std::uint8_t>* out;

  void EmitWord() {
    std::uint8_t word[8];
    for (int i = 0; i < 8; ++i) word[i] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
    out->insert(out->end(), word, word + 8);
    bits = 0;
    bitCount = 0;
  }
  // Distances of 40 or more give no bit but still move the last edge.
  void Measure(std::uint64_t at) {
    const std::uint64_t distance = at - lastEdge;
    lastEdge = at;
    const std::uint32_t valid = distance < kLongCycleLimit ? 1 : 0;
    bits = (bits << valid) | (valid & (distance < kShortCycleLimit ? 1u : 0u));
    bitCount += valid;
  }
};

// The hot path, in two passes: 64 samples at a time are reduced to the mask of their edges and
// the edge positions written out, a fixed number per word whatever the mask holds; then the
// distances between them become bits in one long loop. A loop per word over its few edges
// would end at a different count each time, and the mispredicted ends would cost more than all
// the rest. Works through size / 128 words and returns the bytes it used.
template <bool kPopcnt>
[[gnu::always_inline]] inline std::size_t ScanWords(const std::uint8_t* bytes, std::size_t size,
                                                    std::uint64_t flip, Scan& scan) {
  // Up to 64 edges a word, and the blind writes of the last word beyond its own.
  std::array<std::uint64_t, kBatchWords * 64 + kBlindEdges> edges;
  const std::uint8_t* const start = bytes;
  while (size >= 128) {
    const std::size_t words = std::min(size / 128, kBatchWords);
    std::size_t count = 0;
    for (std::size_t w = 0; w < words; ++w, bytes += 128, scan.position += 64) {
      const std::uint64_t wanted =
          (SignsOf32(bytes) | std::uint64_t{SignsOf32(bytes + 64)} << 32) ^ flip;
      std::uint64_t mask = wanted & ~((wanted << 1) | (scan.inRun ? 1u : 0u));
      scan.inRun = (wanted >> 63) != 0;
      // Lead-ins and gaps: long stretches of words without an edge.
      if (mask == 0) continue;
      const std::size_t ones = kPopcnt ? static_cast<std::size_t>(std::popcount(mask)) : Ones(mask);
      std::uint64_t* at = edges.data() + count;
      // Past the word's last edge these write position + 64, which the next word overwrites.
      for (std::size_t j = 0; j < kBlindEdges; ++j) {
        at[j] = scan.position + std::countr_zero(mask);
        mask &= mask - 1;
        Opaque(mask);
      }
      for (std::size_t j = kBlindEdges; mask != 0; ++j) {
        at[j] = scan.position + std::countr_zero(mask);
        mask &= mask - 1;
      }
      count += ones;
    }
    size -= words * 128;

    for (std::size_t i = 0; i < count;) {
      // Each edge adds at most one bit, so this many fit before the word is full.
      const std::size_t stop = std::min(count, i + (64 - scan.bitCount));
      for (; i < stop; ++i) scan.Measure(edges[i]);
      if (scan.bitCount == 64) scan.EmitWord();
    }
  }
  return static_cast<std::size_t>(bytes - start);
}

std::size_t ScanWordsPlain(const std::uint8_t* bytes, std::size_t size, std::uint64_t flip,
                           Scan& scan) {
  return ScanWords<false>(bytes, size, flip, scan);
}

#if defined(TAPE_LATER_INSTRUCTIONS)
[[gnu::target("popcnt,bmi")]] std::size_t ScanWordsBmi(const std::uint8_t* bytes, std::size_t size,
                                                       std::uint64_t flip, Scan& scan) {
  return ScanWords<true>(bytes, size, flip, scan);
}

// Words of 64 samples whose edge positions the vector loop gathers before it measures them,
// few enough for a position within the batch to fit 16 bits.
constexpr std::size_t kVectorBatchWords = 256;

// The hot path with vectors, again in two passes and with no work for each edge on its own:
// each 32 samples compress the positions of their edges into the batch's list in one
// instruction; then 32 positions at a time are subtracted from their successors, compared with
// both limits, and the short-cycle flags of the edges that give a bit are gathered with pext.
[[gnu::target("avx512f,avx512bw,avx512vl,avx512vbmi2,bmi,bmi2,popcnt")]] std::size_t
ScanWordsVector(const std::uint8_t* bytes, std::size_t size, std::uint64_t flip, Scan& scan) {
  // The edge before the batch first, then the batch's edges, then room for a whole vector
  // written beyond the last.
  alignas(64) std::int16_t positions[1 + kVectorBatchWords * 64 + 32];
  const std::uint8_t* const start = bytes;
  bool inRun = scan.inRun;
  std::uint64_t position = scan.position;
  std::uint64_t lastEdge = scan.lastEdge;
  std::uint64_t bits = scan.bits;
  std::uint32_t bitCount = scan.bitCount;
  const __m512i lanes = _mm512_set_epi16(31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17,
                                         16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
  const __m512i reversed =
      _mm512_set_epi16(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
                       22, 23, 24, 25, 26, 27, 28, 29, 30, 31);
  const __m512i step = _mm512_set1_epi16(32);
  const __m512i longLimit = _mm512_set1_epi16(kLongCycleLimit);
  const __m512i shortLimit = _mm512_set1_epi16(kShortCycleLimit);
  while (size >= 128) {
    const std::size_t words = std::min(size / 128, kVectorBatchWords);
    const std::uint64_t batchStart = position;
    // 64 samples back is beyond both limits, so an earlier edge may stand there.
    const std::uint64_t back = std::min<std::uint64_t>(batchStart - lastEdge, 64);
    positions[0] = static_cast<std::int16_t>(-static_cast<std::int32_t>(back));
    std::int16_t* out = positions + 1;
    __m512i offsets = lanes;
    for (std::size_t w = 0; w < words; ++w, bytes += 128) {
      // The sign bit of every 16-bit lane, 32 samples to a mask.
      const std::uint64_t signs =
          _cvtmask32_u32(_mm512_movepi16_mask(_mm512_loadu_si512(bytes))) |
          std::uint64_t{_cvtmask32_u32(_mm512_movepi16_mask(_mm512_loadu_si512(bytes + 64)))} << 32;
      const std::uint64_t wanted = signs ^ flip;
      const std::uint64_t mask = wanted & ~((wanted << 1) | (inRun ? 1u : 0u));
      inRun = (wanted >> 63) != 0;
      // Each store writes 32 lanes and the list grows by the number of edges, so the next
      // store overwrites the rest.
      const auto low = static_cast<std::uint32_t>(mask);
      const auto high = static_cast<std::uint32_t>(mask >> 32);
      _mm512_storeu_si512(out, _mm512_maskz_compress_epi16(_cvtu32_mask32(low), offsets));
      out += std::popcount(low);
      offsets = _mm512_add_epi16(offsets, step);
      _mm512_storeu_si512(out, _mm512_maskz_compress_epi16(_cvtu32_mask32(high), offsets));
      out += std::popcount(high);
      offsets = _mm512_add_epi16(offsets, step);
    }
    // The last vector read below may reach past the last position: it reads these zeros.
    _mm512_storeu_si512(out, _mm512_setzero_si512());
    position += 64 * words;
    size -= 128 * words;

    const std::size_t count = static_cast<std::size_t>(out - (positions + 1));
    for (std::size_t i = 0; i < count; i += 32) {
      const std::size_t n = std::min<std::size_t>(32, count - i);
      const __m512i distances = _mm512_sub_epi16(_mm512_loadu_si512(positions + 1 + i),
                                                 _mm512_loadu_si512(positions + i));
      // Lanes reversed, so that the first edge lands in the highest bit, as the bits are kept;
      // the edges present are then the n highest lanes.
      const __m512i backwards = _mm512_permutexvar_epi16(reversed, distances);
      const __mmask32 present = _cvtu32_mask32(~0u << (32 - n));
      const std::uint32_t valid =
          _cvtmask32_u32(_mm512_mask_cmplt_epi16_mask(present, backwards, longLimit));
      const std::uint32_t isShort =
          _cvtmask32_u32(_mm512_mask_cmplt_epi16_mask(present, backwards, shortLimit));
      const std::uint64_t got = _pext_u32(isShort, valid);
      const auto k = static_cast<std::uint32_t>(std::popcount(valid));
      if (bitCount + k >= 64) {
        // At most 32 new bits, so the word held at least 32 and fill is at most 32.
        const std::uint32_t fill = 64 - bitCount;
        scan.bits = (bits << fill) | (got >> (k - fill));
        scan.EmitWord();
        bits = got & ((std::uint64_t{1} << (k - fill)) - 1);
        bitCount = k - fill;
      } else {
        bits = (bits << k) | got;
        bitCount += k;
      }
    }
    if (count > 0) lastEdge = batchStart + static_cast<std::uint64_t>(positions[count]);
  }
  scan.inRun = inRun;
  scan.position = position;
  scan.lastEdge = lastEdge;
  scan.bits = bits;
  scan.bitCount = bitCount;
  return static_cast<std::size_t>(bytes - start);
}

// The sign bits of 64 samples, sample k in bit k, with 256-bit vectors. Packing works within
// 128-bit halves, so the quarters are put back in order before the signs are gathered.
constexpr int kQuartersInOrder = 0xD8;  // quarters 0, 2, 1, 3
// After each half's bytes are reversed: quarters 2, 0, 3, 1, the last edge's byte first.
constexpr int kReversedQuarters = 0x72;

[[gnu::target("avx2")]] inline std::uint64_t SignsOf64Wide(const std::uint8_t* bytes) {
  const auto* words = reinterpret_cast<const __m256i*>(bytes);
  const __m256i low = _mm256_permute4x64_epi64(
      _mm256_packs_epi16(_mm256_loadu_si256(words), _mm256_loadu_si256(words + 1)),
      kQuartersInOrder);
  const __m256i high = _mm256_permute4x64_epi64(
      _mm256_packs_epi16(_mm256_loadu_si256(words + 2), _mm256_loadu_si256(words + 3)),
      kQuartersInOrder);
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(low)) |
         std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(high))} << 32;
}
// The comparisons of 32 distances, 16 in each vector, as a mask with the first edge's flag in
// its highest bit, as the bits are kept. Packing works within 128-bit halves: each half's bytes
// are reversed, then the permutation puts the quarters in order.
[[gnu::target("avx2")]] inline std::uint32_t FlagsOf32(__m256i first, __m256i second) {
  const __m256i reversed = _mm256_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0,
                                           1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  const __m256i packed = _mm256_shuffle_epi8(_mm256_packs_epi16(first, second), reversed);
  return static_cast<std::uint32_t>(
      _mm256_movemask_epi8(_mm256_permute4x64_epi64(packed, kReversedQuarters)));
}

// Edge positions the 256-bit loop writes blind from every word: as many as the square waves that
// convert have, since there a blind write costs more than the extra loop of a word with more.
constexpr std::size_t kWideBlindEdges = 5;

// The hot path with 256-bit vectors, for processors without AVX-512: the edges of each word
// are written out blind as 16-bit positions within the batch, as in the loop above; then 32
// distances at a time are compared with both limits. Where all 32 give a bit, as they do
// everywhere but across a gap, their short-cycle flags are the 32 new bits; a group with a
// distance beyond the limits, and the batch's last group, go edge by edge.
[[gnu::target("avx2,bmi,popcnt")]] std::size_t ScanWordsWide(const std::uint8_t* bytes,
                                                             std::size_t size, std::uint64_t flip,
                                                             Scan& scan) {
  // The edge before the batch first, then the batch's edges, then the blind writes beyond the
  // last.
  alignas(32) std::int16_t positions[1 + kVectorBatchWords * 64 + kWideBlindEdges];
  const std::uint8_t* const start = bytes;
  bool inRun = scan.inRun;
  std::uint64_t position = scan.position;
  std::uint64_t lastEdge = scan.lastEdge;
  std::uint64_t bits = scan.bits;
  std::uint32_t bitCount = scan.bitCount;
  const __m256i longLimit = _mm256_set1_epi16(kLongCycleLimit);
  const __m256i shortLimit = _mm256_set1_epi16(kShortCycleLimit);
  const auto measure = [&](std::int32_t distance) {
    const std::uint32_t valid = distance < static_cast<std::int32_t>(kLongCycleLimit) ? 1 : 0;
    bits = (bits << valid) |
           (valid & (distance < static_cast<std::int32_t>(kShortCycleLimit) ? 1u : 0u));
    bitCount += valid;
    if (bitCount == 64) {
      scan.bits = bits;
      scan.EmitWord();
      bits = 0;
      bitCount = 0;
    }
  };
  while (size >= 128) {
    const std::size_t words = std::min(size / 128, kVectorBatchWords);
    const std::uint64_t batchStart = position;
    // 64 samples back is beyond both limits, so an earlier edge may stand there.
    const std::uint64_t back = std::min<std::uint64_t>(batchStart - lastEdge, 64);
    positions[0] = static_cast<std::int16_t>(-static_cast<std::int32_t>(back));
    std::int16_t* out = positions + 1;
    for (std::size_t w = 0; w < words; ++w, bytes += 128) {
      const std::uint64_t wanted = SignsOf64Wide(bytes) ^ flip;
      std::uint64_t mask = wanted & ~((wanted << 1) | (inRun ? 1u : 0u));
      inRun = (wanted >> 63) != 0;
      // Lead-ins and gaps: long stretches of words without an edge.
      if (mask == 0) continue;
      const auto ones = static_cast<std::size_t>(std::popcount(mask));
      const auto base = static_cast<std::int32_t>(64 * w);
      // Past the word's last edge these write base + 64, which the next word overwrites.
      for (std::size_t j = 0; j < kWideBlindEdges; ++j) {
        out[j] = static_cast<std::int16_t>(base + std::countr_zero(mask));
        mask &= mask - 1;
        Opaque(mask);
      }
      for (std::size_t j = kWideBlindEdges; mask != 0; ++j) {
        out[j] = static_cast<std::int16_t>(base + std::countr_zero(mask));
        mask &= mask - 1;
      }
      out += ones;
    }
    position += 64 * words;
    size -= 128 * words;

    const std::size_t count = static_cast<std::size_t>(out - (positions + 1));
    std::size_t i = 0;
    for (; i + 32 <= count; i += 32) {
      const auto* at = reinterpret_cast<const __m256i*>(positions + i);
      const auto* next = reinterpret_cast<const __m256i*>(positions + i + 1);
      const __m256i early = _mm256_sub_epi16(_mm256_loadu_si256(next), _mm256_loadu_si256(at));
      const __m256i late =
          _mm256_sub_epi16(_mm256_loadu_si256(next + 1), _mm256_loadu_si256(at + 1));
      const std::uint32_t valid =
          FlagsOf32(_mm256_cmpgt_epi16(longLimit, early), _mm256_cmpgt_epi16(longLimit, late));
      if (valid != ~0u) {
        for (std::size_t j = i; j < i + 32; ++j) measure(positions[j + 1] - positions[j]);
        continue;
      }
      const std::uint64_t got =
          FlagsOf32(_mm256_cmpgt_epi16(shortLimit, early), _mm256_cmpgt_epi16(shortLimit, late));
      if (bitCount >= 32) {
        // The word fills: bitCount is at most 63, so at least one new bit goes into it.
        const std::uint32_t fill = 64 - bitCount;
        scan.bits = (bits << fill) | (got >> (32 - fill));
        scan.EmitWord();
        bits = got & ((std::uint64_t{1} << (32 - fill)) - 1);
        bitCount = 32 - fill;
      } else {
        bits = (bits << 32) | got;
        bitCount += 32;
      }
    }
    for (; i < count; ++i) measure(positions[i + 1] - positions[i]);
    if (count > 0) lastEdge = batchStart + static_cast<std::uint64_t>(positions[count]);
  }
  scan.inRun = inRun;
  scan.position = position;
  scan.lastEdge = lastEdge;
  scan.bits = bits;
  scan.bitCount = bitCount;
  return static_cast<std::size_t>(bytes - start);
}

// What the processor offers the loops, asked directly and only when a demodulator is made:
// under a hypervisor every cpuid costs microseconds, and the compiler's own detection would run
// a dozen of them at every start of the program, whichever way it converts.
struct Features {
  bool bitManipulation = false;  // popcnt and BMI1
  bool wideVectors = false;      // and AVX2, with its registers
  bool vectors = false;          // and BMI2, AVX-512 F, BW, VL and VBMI2, with their registers
};

Features ProcessorFeatures() {
  constexpr unsigned kPopcnt = 1u << 23, kOsxsave = 1u << 27;            // leaf 1, ecx
  constexpr unsigned kBmi1 = 1u << 3, kAvx2 = 1u << 5, kBmi2 = 1u << 8;  // leaf 7, ebx
  constexpr unsigned kAvx512f = 1u << 16;
  constexpr unsigned kAvx512bw = 1u << 30, kAvx512vl = 1u << 31;
  constexpr unsigned kAvx512vbmi2 = 1u << 6;  // leaf 7, ecx
  // XCR0: the SSE and AVX state saved by the system, and with it the opmask and both halves of
  // the upper ZMM state.
  constexpr unsigned kAvxState = 0x06;
  constexpr unsigned kAvx512State = 0xE6;
  Features features;
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (__get_cpuid_max(0, nullptr) < 7 || !__get_cpuid(1, &a, &b, &c, &d)) return features;
  const bool popcnt = (c & kPopcnt) != 0;
  const bool osxsave = (c & kOsxsave) != 0;
  __cpuid_count(7, 0, a, b, c, d);
  features.bitManipulation = popcnt && (b & kBmi1) != 0;
  if (!features.bitManipulation || !osxsave) return features;
  unsigned low = 0, high = 0;
  asm("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  features.wideVectors = (b & kAvx2) != 0 && (low & kAvxState) == kAvxState;
  const unsigned wanted = kBmi2 | kAvx512f | kAvx512bw | kAvx512vl;
  features.vectors =
      (b & wanted) == wanted && (c & kAvx512vbmi2) != 0 && (low & kAvx512State) == kAvx512State;
  return features;
}

// The loop a kernel asked for can use, given what the processor has.
Demodulator::Instructions Available(Demodulator::Instructions wanted) {
  using Instructions = Demodulator::Instructions;
  static const Features features = ProcessorFeatures();
  if (wanted == Instructions::Best && features.vectors) return Instructions::Best;
  if ((wanted == Instructions::Best || wanted == Instructions::WideVectors) &&
      features.wideVectors) {
    return Instructions::WideVectors;
  }
  if (wanted != Instructions::Baseline && features.bitManipulation) {
    return Instructions::BitManipulation;
  }
  return Instructions::Baseline;
}
#endif

}  // namespace

Demodulator::Demodulator(bool inverted, Instructions instructions) : inverted_(inverted) {
#if defined(TAPE_LATER_INSTRUCTIONS)
  kernel_ = Available(instructions);
#else
  (void)instructions;
  kernel_ = Instructions::Baseline;
#endif
}

void Demodulator::Feed(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& out) {
  const std::uint8_t* bytes = data.data();
  std::size_t size = data.size();
  Scan scan{inRun_, position_, lastEdge_, bits_, bitCount_, &out};

  const auto sample = [&](std::uint8_t highHalf) {
    const bool wanted = ((highHalf & 0x80) != 0) != inverted_;
    if (wanted && !scan.inRun) {
      scan.Measure(scan.position);
      if (scan.bitCount == 64) scan.EmitWord();
    }
    scan.inRun = wanted;
    ++scan.position;
  };

  if (highByteNext_ && size > 0) {
    // The high half of a sample whose low half ended the previous chunk.
    sample(bytes[0]);
    ++bytes;
    --size;
    highByteNext_ = false;
  }

  const std::uint64_t flip = inverted_ ? ~std::uint64_t{0} : 0;
#if defined(TAPE_LATER_INSTRUCTIONS)
  const std::size_t used =
      kernel_ == Instructions::Best              ? ScanWordsVector(bytes, size, flip, scan)
      : kernel_ == Instructions::WideVectors     ? ScanWordsWide(bytes, size, flip, scan)
      : kernel_ == Instructions::BitManipulation ? ScanWordsBmi(bytes, size, flip, scan)
                                                 : ScanWordsPlain(bytes, size, flip, scan);
#else
  const std::size_t used = ScanWordsPlain(bytes, size, flip, scan);
#endif
  bytes += used;
  size -= used;

  for (; size >= 2; bytes += 2, size -= 2) sample(bytes[1]);
  if (size == 1) highByteNext_ = true;

  // Whole bytes go out with the chunk that completed them.
  for (; scan.bitCount >= 8; scan.bitCount -= 8) {
    out.push_back(static_cast<std::uint8_t>(scan.bits >> (scan.bitCount - 8)));
  }
  scan.bits &= (std::uint64_t{1} << scan.bitCount) - 1;

  inRun_ = scan.inRun;
  position_ = scan.position;
  lastEdge_ = scan.lastEdge;
  bits_ = scan.bits;
  bitCount_ = scan.bitCount;
}

void Demodulator::Finish(std::vector<std::uint8_t>& out) {
  if (bitCount_ > 0) {
    out.push_back(static_cast<std::uint8_t>(bits_ << (8 - bitCount_)));
    bits_ = 0;
    bitCount_ = 0;
  }
}

}  // namespace tape

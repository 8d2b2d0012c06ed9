/*
 * Turns raw sample bytes of several codings into interleaved floats. UnitBytes and UnitFrames let
 * a caller size its buffers in whole units, and ConvertSamples then picks a loop by coding. The
 * companded codings go through tables built at compile time, wider integers and floats are
 * assembled from bytes by Word, and ADPCM is decoded block by block into 16-bit words before
 * scaling.
 */
#include "SampleLayout.h"

#include <array>
#include <cstring>
#include <vector>

#include "ImaAdpcm.h"

namespace web {
namespace {

// libsndfile's factors: integers become floats first (rounded to nearest, which is exact up to
// 24 bits), then are scaled by a power of two, so the result is the same to the last bit.
constexpr float kScale8 = 1.0f / 128.0f;
constexpr float kScale16 = 1.0f / 32768.0f;
constexpr float kScale24 = 1.0f / 8388608.0f;
constexpr float kScale32 = 1.0f / 2147483648.0f;

// G.711's expansions, which give libsndfile's tables to the last entry: the 16-bit values it
// then scales as PCM 16-bit.
constexpr int kMuLawBias = 0x84;
// The code is stored inverted, and after inversion a set top bit means negative. Code 0xff gives u
// = 0 and 132 - 132 = 0; code 0x00 gives u = 0xff, magnitude (120 + 132) << 7 = 32256, and so
// -32124.
constexpr std::int16_t MuLaw(std::uint8_t code) {
  const int u = ~code & 0xff;
  const int magnitude = (((u & 0x0f) << 3) + kMuLawBias) << ((u & 0x70) >> 4);
  return static_cast<std::int16_t>(u & 0x80 ? kMuLawBias - magnitude : magnitude - kMuLawBias);
}
constexpr int kALawToggle = 0x55;
// Here a set top bit means positive, the reverse of MuLaw. Code 0xd5 toggles to 0x80, segment 0,
// giving 8; code 0x2a toggles to 0x7f, segment 7, giving (240 + 264) << 6 = 32256, negated.
constexpr std::int16_t ALaw(std::uint8_t code) {
  const int a = code ^ kALawToggle;
  const int segment = (a & 0x70) >> 4;
  int magnitude = (a & 0x0f) << 4;
  if (segment == 0) {
    magnitude += 0x008;
  } else {
    magnitude = (magnitude + 0x108) << (segment - 1);
  }
  return static_cast<std::int16_t>(a & 0x80 ? magnitude : -magnitude);
}
// Has 256 entries, one for each value of a byte, so a lookup needs no range check.
template <std::int16_t (*Expand)(std::uint8_t)>
constexpr std::array<float, 256> Table() {
  std::array<float, 256> table{};
  for (int code = 0; code < 256; ++code)
    table[std::size_t(code)] = float(Expand(std::uint8_t(code))) * kScale16;
  return table;
}
constexpr std::array<float, 256> kMuLaw = Table<MuLaw>();
constexpr std::array<float, 256> kALaw = Table<ALaw>();

// Assembles the value by shifts, so the result does not depend on the host's byte order or on
// alignment. Big-endian bytes 12 34 56 (hex) give 0x123456.
template <std::size_t N>
std::uint64_t Word(const std::uint8_t* at, ByteOrder order) {
  std::uint64_t word = 0;
  for (std::size_t i = 0; i < N; ++i) {
    const std::size_t shift = 8 * (order == ByteOrder::Little ? i : N - 1 - i);
    word |= std::uint64_t{at[i]} << shift;
  }
  return word;
}

// Moves the top bit of the N bytes to bit 31, then shifts back arithmetically to copy the sign
// down. For N = 3, 0xfffffe becomes 0xfffffe00 and then -2. N must be from 1 to 4.
template <std::size_t N>
std::int32_t Signed(const std::uint8_t* at, ByteOrder order) {
  // Sign-extended from N bytes.
  constexpr unsigned kShift = 32 - 8 * N;
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(Word<N>(at, order)) << kShift) >>
         kShift;
}

}  // namespace

std::size_t SampleLayout::UnitBytes(std::size_t channels) const {
  switch (coding) {
    case SampleCoding::Unsigned8:
    case SampleCoding::Signed8:
    case SampleCoding::MuLaw:
    case SampleCoding::ALaw:
      return channels;
    case SampleCoding::Int16:
      return 2 * channels;
    case SampleCoding::Int24:
      return 3 * channels;
    case SampleCoding::Int32:
    case SampleCoding::Float32:
      return 4 * channels;
    case SampleCoding::Float64:
      return 8 * channels;
    case SampleCoding::ImaAdpcm:
      // Not multiplied by channels, since the block size already covers them all.
      return block.bytes;
  }
  return 2 * channels;
}

std::size_t SampleLayout::UnitFrames() const {
  return coding == SampleCoding::ImaAdpcm ? block.frames : 1;
}

namespace {

void ConvertImaAdpcm(const SampleLayout& layout, std::size_t channels,
                     std::span<const std::uint8_t> bytes, std::span<float> out) {
  // Counts samples over all channels: 505 frames of stereo make 1010, so block 1 starts at
  // out[1010].
  const std::size_t samples = layout.block.frames * channels;
  std::vector<std::int16_t> words(samples);
  // The size of out sets the number of blocks, so it must be a whole multiple of samples or the
  // last block would write past its end.
  for (std::size_t k = 0; k * samples < out.size(); ++k) {
    DecodeImaBlock(bytes.subspan(k * layout.block.bytes, layout.block.bytes), channels, words);
    for (std::size_t i = 0; i < samples; ++i) out[k * samples + i] = float(words[i]) * kScale16;
  }
}

}  // namespace

// The size of out alone decides how many samples are read, so bytes must hold at least that many.
// The byte order matters only for the codings wider than one byte; the single-byte ones and ADPCM
// ignore it.
void ConvertSamples(const SampleLayout& layout, std::size_t channels,
                    std::span<const std::uint8_t> bytes, std::span<float> out) {
  const std::uint8_t* in = bytes.data();
  const ByteOrder order = layout.order;
  const std::size_t n = out.size();
  switch (layout.coding) {
    case SampleCoding::MuLaw:
      for (std::size_t i = 0; i < n; ++i) out[i] = kMuLaw[in[i]];
      break;
    case SampleCoding::ALaw:
      for (std::size_t i = 0; i < n; ++i) out[i] = kALaw[in[i]];
      break;
    case SampleCoding::ImaAdpcm:
      ConvertImaAdpcm(layout, channels, bytes, out);
      break;
    case SampleCoding::Unsigned8:
      // Silence is 128: byte 0 gives -1.0, 128 gives 0 and 255 gives 0.9921875.
      for (std::size_t i = 0; i < n; ++i) out[i] = float(int(in[i]) - 128) * kScale8;
      break;
    case SampleCoding::Signed8:
      for (std::size_t i = 0; i < n; ++i) out[i] = float(std::int8_t(in[i])) * kScale8;
      break;
    case SampleCoding::Int16:
      if (order == ByteOrder::Little) {
        // The common case, written so that it vectorises.
        for (std::size_t i = 0; i < n; ++i) {
          // The cast to 16 bits restores the sign: bytes 00 80 (hex) make 0x8000, which becomes
          // -32768 and then -1.0.
          out[i] = float(std::int16_t(in[2 * i] | (in[2 * i + 1] << 8))) * kScale16;
        }
      } else {
        for (std::size_t i = 0; i < n; ++i) out[i] = float(Signed<2>(in + 2 * i, order)) * kScale16;
      }
      break;
    case SampleCoding::Int24:
      for (std::size_t i = 0; i < n; ++i) out[i] = float(Signed<3>(in + 3 * i, order)) * kScale24;
      break;
    case SampleCoding::Int32:
      // Float has 24 bits of precision, so the largest input, 2147483647, rounds up to 2^31 and
      // comes out as exactly 1.0.
      for (std::size_t i = 0; i < n; ++i) out[i] = float(Signed<4>(in + 4 * i, order)) * kScale32;
      break;
    case SampleCoding::Float32:
      for (std::size_t i = 0; i < n; ++i) {
        const auto bits = static_cast<std::uint32_t>(Word<4>(in + 4 * i, order));
        // Copies the bit pattern without scaling or clipping, so values beyond 1.0 pass through
        // unchanged.
        std::memcpy(&out[i], &bits, sizeof bits);
      }
      break;
    case SampleCoding::Float64:
      for (std::size_t i = 0; i < n; ++i) {
        const std::uint64_t bits = Word<8>(in + 8 * i, order);
        double value;
        std::memcpy(&value, &bits, sizeof value);
        // Narrowing to float drops the precision a double has beyond it.
        out[i] = static_cast<float>(value);
      }
      break;
  }
}

}  // namespace web

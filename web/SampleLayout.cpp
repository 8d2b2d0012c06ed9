#include "SampleLayout.h"

#include <cstring>

namespace web {
namespace {

// libsndfile's factors: integers become floats first (rounded to nearest, which is exact up to
// 24 bits), then are scaled by a power of two, so the result is the same to the last bit.
constexpr float kScale8 = 1.0f / 128.0f;
constexpr float kScale16 = 1.0f / 32768.0f;
constexpr float kScale24 = 1.0f / 8388608.0f;
constexpr float kScale32 = 1.0f / 2147483648.0f;

template <std::size_t N>
std::uint64_t Word(const std::uint8_t* at, ByteOrder order) {
  std::uint64_t word = 0;
  for (std::size_t i = 0; i < N; ++i) {
    const std::size_t shift = 8 * (order == ByteOrder::Little ? i : N - 1 - i);
    word |= std::uint64_t{at[i]} << shift;
  }
  return word;
}

template <std::size_t N>
std::int32_t Signed(const std::uint8_t* at, ByteOrder order) {
  // Sign-extended from N bytes.
  constexpr unsigned kShift = 32 - 8 * N;
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(Word<N>(at, order)) << kShift) >>
         kShift;
}

}  // namespace

std::size_t SampleLayout::Bytes() const {
  switch (coding) {
    case SampleCoding::Unsigned8:
    case SampleCoding::Signed8:
      return 1;
    case SampleCoding::Int16:
      return 2;
    case SampleCoding::Int24:
      return 3;
    case SampleCoding::Int32:
    case SampleCoding::Float32:
      return 4;
    case SampleCoding::Float64:
      return 8;
  }
  return 2;
}

void ConvertSamples(const SampleLayout& layout, std::span<const std::uint8_t> bytes,
                    std::span<float> out) {
  const std::uint8_t* in = bytes.data();
  const ByteOrder order = layout.order;
  const std::size_t n = out.size();
  switch (layout.coding) {
    case SampleCoding::Unsigned8:
      for (std::size_t i = 0; i < n; ++i) out[i] = float(int(in[i]) - 128) * kScale8;
      break;
    case SampleCoding::Signed8:
      for (std::size_t i = 0; i < n; ++i) out[i] = float(std::int8_t(in[i])) * kScale8;
      break;
    case SampleCoding::Int16:
      if (order == ByteOrder::Little) {
        // The common case, written so that it vectorises.
        for (std::size_t i = 0; i < n; ++i) {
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
      for (std::size_t i = 0; i < n; ++i) out[i] = float(Signed<4>(in + 4 * i, order)) * kScale32;
      break;
    case SampleCoding::Float32:
      for (std::size_t i = 0; i < n; ++i) {
        const auto bits = static_cast<std::uint32_t>(Word<4>(in + 4 * i, order));
        std::memcpy(&out[i], &bits, sizeof bits);
      }
      break;
    case SampleCoding::Float64:
      for (std::size_t i = 0; i < n; ++i) {
        const std::uint64_t bits = Word<8>(in + 8 * i, order);
        double value;
        std::memcpy(&value, &bits, sizeof value);
        out[i] = static_cast<float>(value);
      }
      break;
  }
}

}  // namespace web

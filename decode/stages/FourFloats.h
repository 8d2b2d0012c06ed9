// Four floats handled as one value, for the few loops over samples that the compilers vectorise
// only when so written (GCC's and Clang's vector extension: SSE natively, SIMD in the browser).
// Each operation is that of the four floats one by one, so results are those of a plain loop.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace decode {

inline constexpr std::size_t kFour = 4;
using FourFloats = float __attribute__((vector_size(kFour * sizeof(float))));

inline FourFloats LoadFour(const float* values) {
  FourFloats v;
  std::memcpy(&v, values, sizeof v);
  return v;
}

inline void StoreFour(float* values, FourFloats v) {
  std::memcpy(values, &v, sizeof v);
}

inline FourFloats FourOf(float value) {
  return FourFloats{value, value, value, value};
}

// The bits of four floats, and the masks their comparisons give.
using FourBits = std::int32_t __attribute__((vector_size(kFour * sizeof(std::int32_t))));

inline FourBits BitsOf(FourFloats v) {
  FourBits bits;
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}

inline FourFloats FloatsOf(FourBits bits) {
  FourFloats v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

// std::abs of each: the sign bit cleared.
inline FourFloats AbsFour(FourFloats v) {
  return FloatsOf(BitsOf(v) & FourBits{0x7fffffff, 0x7fffffff, 0x7fffffff, 0x7fffffff});
}

}  // namespace decode

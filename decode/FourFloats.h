// Four floats handled as one value, for the few loops over samples that the compilers vectorise
// only when so written (GCC's and Clang's vector extension: SSE natively, SIMD in the browser).
// Each operation is that of the four floats one by one, so results are those of a plain loop.
#pragma once

#include <cstddef>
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

}  // namespace decode

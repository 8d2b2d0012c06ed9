// Little-endian numbers and 16-bit samples in byte buffers, as the WAVE files and recordings of
// the tests hold them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "TestFiles.h"

namespace testing_support {

inline std::uint16_t ReadLe16(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

inline std::uint32_t ReadLe32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return ReadLe16(bytes, at) | static_cast<std::uint32_t>(ReadLe16(bytes, at + 2)) << 16;
}

inline void AppendLe16(Bytes& bytes, std::uint16_t value) {
  bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
  bytes.push_back(static_cast<std::uint8_t>(value >> 8));
}

inline void PutLe32(Bytes& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Samples as a recording holds them: 16-bit two's-complement words, low byte first.
inline Bytes SampleBytes(std::span<const std::int16_t> samples) {
  Bytes bytes;
  bytes.reserve(2 * samples.size());
  for (const std::int16_t sample : samples) AppendLe16(bytes, static_cast<std::uint16_t>(sample));
  return bytes;
}

}  // namespace testing_support

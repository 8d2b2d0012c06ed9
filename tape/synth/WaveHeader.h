// The 44-byte header of the WAVE files that "m5 to wave" writes: RIFF with one "fmt " chunk
// (PCM, one channel, 16 bits) and one "data" chunk. The writer leaves room for it first and puts
// these bytes there last, once the file's size is known.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "Signal.h"

namespace tape {

inline constexpr std::size_t kWaveHeaderSize = 44;

// The RIFF size field holds the file's size less 8 in 32 bits; nothing larger can be described.
inline constexpr std::uint64_t kMaxWaveFileSize = 0xFFFFFFFFull + 8;
// The most 16-bit mono samples that fit behind the header within that size.
inline constexpr std::uint64_t kMaxWaveSamples = (kMaxWaveFileSize - kWaveHeaderSize) / 2;

using WaveHeaderBytes = std::array<std::uint8_t, kWaveHeaderSize>;

// The header of a file of fileSize bytes, header included, at sampleRate (0 to kMaxSampleRate).
// A size below the header's own or beyond kMaxWaveFileSize throws a tape::Error: no header with
// wrong size fields is ever built.
WaveHeaderBytes WaveHeader(std::uint32_t sampleRate, std::uint64_t fileSize);

}  // namespace tape

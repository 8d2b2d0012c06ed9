/*
 * Builds the header in a 44-byte array, putting each field at its fixed offset through small
 * helpers. The helpers store integers one byte at a time, lowest first, so the result is
 * little-endian on any host. The file size is checked before either size field is derived from it.
 */
#include "WaveHeader.h"

#include <cstddef>
#include <string>

#include "Errors.h"

namespace tape {
namespace {

void Put32(WaveHeaderBytes& header, std::size_t offset, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i)
    header[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void Put16(WaveHeaderBytes& header, std::size_t offset, std::uint16_t value) {
  header[offset] = static_cast<std::uint8_t>(value);
  header[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

// The terminating zero is not copied: "WAVEfmt " fills offsets 8 to 15 exactly, and the chunk size
// follows at 16.
void PutText(WaveHeaderBytes& header, std::size_t offset, const char* text) {
  for (std::size_t i = 0; text[i] != '\0'; ++i)
    header[offset + i] = static_cast<std::uint8_t>(text[i]);
}

}  // namespace

WaveHeaderBytes WaveHeader(std::uint32_t sampleRate, std::uint64_t fileSize) {
  // The lower bound keeps fileSize - 44 from wrapping below zero, the upper one keeps fileSize - 8
  // within 32 bits.
  if (fileSize < kWaveHeaderSize || fileSize > kMaxWaveFileSize) {
    throw Error("A WAVE header cannot describe a file of " + std::to_string(fileSize) + " bytes");
  }
  constexpr std::uint16_t kPcm = 1;
  constexpr std::uint16_t kChannels = 1;
  constexpr std::uint16_t kBytesPerFrame = 2;
  constexpr std::uint16_t kBitsPerSample = 16;
  constexpr std::uint32_t kFormatChunkSize = 16;

  WaveHeaderBytes header{};
  PutText(header, 0, "RIFF");
  Put32(header, 4, static_cast<std::uint32_t>(fileSize - 8));
  PutText(header, 8, "WAVEfmt ");
  Put32(header, 16, kFormatChunkSize);
  Put16(header, 20, kPcm);
  Put16(header, 22, kChannels);
  Put32(header, 24, sampleRate);
  Put32(header, 28, sampleRate * kBytesPerFrame);
  Put16(header, 32, kBytesPerFrame);
  Put16(header, 34, kBitsPerSample);
  PutText(header, 36, "data");
  Put32(header, 40, static_cast<std::uint32_t>(fileSize - kWaveHeaderSize));
  return header;
}

}  // namespace tape

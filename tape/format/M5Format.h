// The ".m5" tape image: blocks back to back, no file header, no end marker. A block is its type
// byte, its length byte L, L data bytes (256 when L is 0) and a checksum, the sum of the data
// bytes modulo 256. The one place that knows this layout; synthesiser, extractor, decoder,
// container formats, tests and benchmarks all ask here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tape {

// Block types that a Sord M5 writes; the exact extractor recognises only these.
inline constexpr std::uint8_t kHeaderBlockType = 'H';
inline constexpr std::uint8_t kDataBlockType = 'D';

inline constexpr std::size_t kMaxBlockData = 256;
// Type, length and checksum around the data.
inline constexpr std::size_t kBlockOverhead = 3;
inline constexpr std::size_t kMaxBlockSize = kMaxBlockData + kBlockOverhead;

// Data bytes of a block whose length byte is lengthByte: 1 to 256.
constexpr std::size_t DataLength(std::uint8_t lengthByte) {
  return lengthByte == 0 ? kMaxBlockData : lengthByte;
}

// Bytes of a block with length byte L: type, length, L data bytes (256 when L is 0), checksum.
constexpr std::size_t BlockSize(std::uint8_t lengthByte) {
  return DataLength(lengthByte) + kBlockOverhead;
}

// The length byte for 1 to 256 data bytes.
constexpr std::uint8_t LengthByte(std::size_t dataLength) {
  return static_cast<std::uint8_t>(dataLength % kMaxBlockData);
}

// The checksum of a block's data bytes: their sum modulo 256.
std::uint8_t Checksum(std::span<const std::uint8_t> data);

// One block as it lies in a tape: its bytes in tape order, type byte first. A block cut short
// by the end of the tape holds fewer bytes than BlockSize(lengthByte).
struct BlockView {
  std::span<const std::uint8_t> bytes;

  std::uint8_t Type() const { return bytes[0]; }
  bool HasLength() const { return bytes.size() >= 2; }
  // Data bytes the length byte announces (1 to 256); the block must have its length byte.
  std::size_t Length() const { return DataLength(bytes[1]); }
  bool Whole() const { return HasLength() && bytes.size() == BlockSize(bytes[1]); }
  // The data bytes present (all of them in a whole block).
  std::span<const std::uint8_t> Data() const;
  // Whole, and the stored checksum is the sum of the data.
  bool ChecksumMatches() const;
  std::uint8_t StoredChecksum() const { return bytes.back(); }
};

// The blocks of a tape in order. Only the last can be cut short.
std::vector<BlockView> SplitBlocks(std::span<const std::uint8_t> tape);

// A whole block of the given type around data (1 to 256 bytes), with its checksum.
std::vector<std::uint8_t> MakeBlock(std::uint8_t type, std::span<const std::uint8_t> data);

// What a header block "H" says of the file that follows it: its first 16 data bytes. A header
// block carries 31 data bytes as the machine writes it, but any of 16 or more is read.
struct HeaderFields {
  std::uint8_t fileType = 0;
  // Bytes 1 to 9, with the padding (blanks or NULs) at its end removed.
  std::string name;
  std::uint16_t loadAddress = 0;
  std::uint16_t length = 0;
  std::uint16_t startAddress = 0;
};
inline constexpr std::size_t kHeaderNameBytes = 9;
inline constexpr std::size_t kHeaderFieldBytes = 1 + kHeaderNameBytes + 3 * 2;

// The fields of a header block's data, or nothing for a block of another type or too short.
std::optional<HeaderFields> ReadHeaderFields(std::uint8_t type,
                                             std::span<const std::uint8_t> data);

// A type byte as a person reads it: the letter when it is one, else two hex digits ("0x7F").
std::string TypeText(std::uint8_t type);

}  // namespace tape

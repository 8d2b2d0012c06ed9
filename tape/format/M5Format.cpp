/*
 * Takes ".m5" images apart and builds their blocks. SplitBlocks cuts a tape into views by
 * following the length bytes, and BlockView and ReadHeaderFields then interpret the pieces. The
 * views point into the caller's bytes, which must outlive them.
 */
#include "M5Format.h"

#include <cstdio>
#include <numeric>

namespace tape {

std::uint8_t Checksum(std::span<const std::uint8_t> data) {
  return static_cast<std::uint8_t>(std::accumulate(data.begin(), data.end(), 0u));
}

std::span<const std::uint8_t> BlockView::Data() const {
  if (!HasLength()) return {};
  // Leaves out the checksum of a whole block and stops early in a cut one: with length byte 5 but
  // 4 bytes present, end is 4 and two data bytes remain.
  const std::size_t end = std::min(bytes.size(), 2 + Length());
  return bytes.subspan(2, end - 2);
}

bool BlockView::ChecksumMatches() const { return Whole() && Checksum(Data()) == StoredChecksum(); }

std::vector<BlockView> SplitBlocks(std::span<const std::uint8_t> tape) {
  std::vector<BlockView> blocks;
  std::size_t at = 0;
  while (at < tape.size()) {
    // A lone type byte at the end has no length byte to read and becomes a block of one byte. So
    // each view holds at least one byte, which Type() relies on and which keeps the loop moving.
    const std::size_t size = at + 1 < tape.size() ? BlockSize(tape[at + 1]) : 1;
    const std::size_t present = std::min(size, tape.size() - at);
    blocks.push_back(BlockView{tape.subspan(at, present)});
    at += present;
  }
  return blocks;
}

std::vector<std::uint8_t> MakeBlock(std::uint8_t type, std::span<const std::uint8_t> data) {
  std::vector<std::uint8_t> block;
  block.reserve(data.size() + kBlockOverhead);
  block.push_back(type);
  block.push_back(LengthByte(data.size()));
  block.insert(block.end(), data.begin(), data.end());
  block.push_back(Checksum(data));
  return block;
}

std::optional<HeaderFields> ReadHeaderFields(std::uint8_t type,
                                             std::span<const std::uint8_t> data) {
  if (type != kHeaderBlockType || data.size() < kHeaderFieldBytes) return std::nullopt;
  HeaderFields fields;
  fields.fileType = data[0];
  fields.name.assign(data.begin() + 1, data.begin() + 1 + kHeaderNameBytes);
  while (!fields.name.empty() && (fields.name.back() == ' ' || fields.name.back() == '\0')) {
    fields.name.pop_back();
  }
  const auto word = [&](std::size_t at) {
    return static_cast<std::uint16_t>(data[at] | (data[at + 1] << 8));
  };
  // Words are little-endian, at offsets 10, 12 and 14; the last ends at byte 15, within the 16
  // bytes checked above.
  fields.loadAddress = word(1 + kHeaderNameBytes);
  fields.length = word(3 + kHeaderNameBytes);
  fields.startAddress = word(5 + kHeaderNameBytes);
  return fields;
}

std::string TypeText(std::uint8_t type) {
  if ((type >= 'A' && type <= 'Z') || (type >= 'a' && type <= 'z')) return std::string(1, char(type));
  char hex[8];
  std::snprintf(hex, sizeof hex, "0x%02X", type);
  return hex;
}

}  // namespace tape

/*
 * Makes and recognises the start of a ".cas" image, and says which block types may follow it.
 */
#include "CasFormat.h"

#include <algorithm>

#include "M5Format.h"

namespace tape {

std::array<std::uint8_t, kCasHeaderSize> CasHeader() {
  std::array<std::uint8_t, kCasHeaderSize> header{};
  std::copy(kCasMagic.begin(), kCasMagic.end(), header.begin());
  return header;
}

bool StartsAsCas(std::span<const std::uint8_t> bytes) {
  // The size test must come first: std::equal reads six bytes without checking where bytes ends.
  return bytes.size() >= kCasMagic.size() &&
         std::equal(kCasMagic.begin(), kCasMagic.end(), bytes.begin());
}

bool CasCanHold(std::uint8_t type) { return type == kHeaderBlockType || type == kDataBlockType; }

}  // namespace tape

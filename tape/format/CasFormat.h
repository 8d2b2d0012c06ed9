// MAME's cassette image of a Sord M5 tape (".cas"): a 16-byte header, the letters "SORDM5" and
// ten bytes that MAME writes as zeros, then the blocks of the ".m5" image unchanged. No real
// tape's first block begins with those six letters, so they tell the two formats apart.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace tape {

inline constexpr std::array<std::uint8_t, 6> kCasMagic = {'S', 'O', 'R', 'D', 'M', '5'};
inline constexpr std::size_t kCasHeaderSize = 16;

// The header a ".cas" written here begins with: the letters, then zeros.
std::array<std::uint8_t, kCasHeaderSize> CasHeader();

// Whether bytes (the start of a file) begin with the six letters. Reading accepts any ten
// bytes after them.
bool StartsAsCas(std::span<const std::uint8_t> bytes);

// MAME refuses a whole image in which some block's type is not "H" or "D": only such blocks,
// whole and with their checksum right, may go into a ".cas".
bool CasCanHold(std::uint8_t type);

}  // namespace tape

// A block that no take read cleanly, voted byte by byte across the takes' readings of it.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "DecodeReport.h"

namespace decode {

// The block's bytes when every byte has a clear majority of clean readings and the checksum
// matches them; nothing otherwise. Readings are aligned by position in the block. A reading that
// lists its unknown bytes has every other byte at its place, and its unknown bytes do not vote;
// in one that does not, bytes before its damaged stretch count from the block's start and bytes
// after it from its end, so a reading that lost frames unawares still lends its tail. Identical
// readings of one recording must be passed once: they are not independent.
std::optional<std::vector<std::uint8_t>> VoteTakes(
    const std::vector<const DecodedBlock*>& readings);

}  // namespace decode

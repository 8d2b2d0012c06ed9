// IMA ADPCM as WAV files hold it (format 0x11), decoded block by block exactly as libsndfile
// decodes it, to the same 16-bit values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace web {

// Decodes one block into out.size() / channels frames, interleaved.
// Throws std::invalid_argument when the block is too small for its header or its frames, or
// has more than two channels.
void DecodeImaBlock(std::span<const std::uint8_t> block, std::size_t channels,
                    std::span<std::int16_t> out);

}  // namespace web

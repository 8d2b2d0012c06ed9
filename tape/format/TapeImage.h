// A tape image held in memory, ".m5" or ".cas" alike: which of the two it is, and its ".m5"
// blocks. Files are read elsewhere; the page and the file reader both ask here.
#pragma once

#include <cstdint>
#include <span>

namespace tape {

enum class ImageLayout {
  M5,
  Cas,
  CasHeaderCut,  // starts with the ".cas" letters but ends within the 16-byte header
};

struct TapeImageView {
  ImageLayout layout = ImageLayout::M5;
  std::span<const std::uint8_t> blocks;  // the ".m5" bytes: empty for CasHeaderCut
};

// What image (a whole tape image file) holds; its blocks point into image.
TapeImageView ViewTapeImage(std::span<const std::uint8_t> image);

}  // namespace tape

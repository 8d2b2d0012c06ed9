/*
 * Tells the layout from the first six letters and skips the ".cas" header without copying the
 * blocks.
 */
#include "TapeImage.h"

#include "CasFormat.h"

namespace tape {

TapeImageView ViewTapeImage(std::span<const std::uint8_t> image) {
  if (!StartsAsCas(image)) return {ImageLayout::M5, image};
  if (image.size() < kCasHeaderSize) return {ImageLayout::CasHeaderCut, {}};
  return {ImageLayout::Cas, image.subspan(kCasHeaderSize)};
}

}  // namespace tape

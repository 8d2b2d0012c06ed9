// Writes a PNG as a reader with a colour-vision deficiency sees it, for looking at the pictures
// (scripts/screenshot):
//   simulate_colour_vision <protanopia|deuteranopia|tritanopia> <in.png> <out.png>
#include <cairo.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "ColourVision.h"

namespace {

// The surface needs destroying even when loading fails, because cairo then returns an error
// surface rather than null.
struct SurfaceDeleter {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};

}  // namespace

int main(int argc, char** argv) {
  using testing_support::ColourVision;
  if (argc != 4) {
    std::fprintf(stderr, "usage: simulate_colour_vision <deficiency> <in.png> <out.png>\n");
    return 2;
  }
  // Normal doubles as the mark for no match, so an unknown name and the name of Normal itself are
  // both refused below.
  ColourVision vision = ColourVision::Normal;
  for (const ColourVision candidate : testing_support::kColourVisions) {
    if (std::strcmp(argv[1], testing_support::ColourVisionName(candidate)) == 0) vision = candidate;
  }
  if (vision == ColourVision::Normal) {
    std::fprintf(stderr, "simulate_colour_vision: unknown deficiency %s\n", argv[1]);
    return 2;
  }
  const std::unique_ptr<cairo_surface_t, SurfaceDeleter> image(
      cairo_image_surface_create_from_png(argv[2]));
  // A failed load shows only in the surface's status. A8 holds one byte per pixel, while the loop
  // below reads and writes four.
  if (cairo_surface_status(image.get()) != CAIRO_STATUS_SUCCESS ||
      cairo_image_surface_get_format(image.get()) == CAIRO_FORMAT_A8) {
    std::fprintf(stderr, "simulate_colour_vision: cannot read %s\n", argv[2]);
    return 1;
  }
  // Cairo must finish any pending drawing before the pixels are touched directly;
  // cairo_surface_mark_dirty closes the access after the loop, before the surface is written out.
  cairo_surface_flush(image.get());
  unsigned char* data = cairo_image_surface_get_data(image.get());
  const int width = cairo_image_surface_get_width(image.get());
  const int height = cairo_image_surface_get_height(image.get());
  const int stride = cairo_image_surface_get_stride(image.get());
  // RGB24 or ARGB32, native 32-bit words; a screenshot is opaque, so premultiplying is moot.
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint32_t pixel;
      // Rows start stride bytes apart, which may be more than width * 4. Copying through memcpy
      // avoids alignment and aliasing trouble with the byte buffer.
      std::memcpy(&pixel, data + y * stride + x * 4, 4);
      // The casts keep the low eight bits of each shift: 0xFF204060 gives red 0x20, green 0x40 and
      // blue 0x60.
      const testing_support::Rgb seen = testing_support::Simulate(
          {std::uint8_t(pixel >> 16), std::uint8_t(pixel >> 8), std::uint8_t(pixel)}, vision);
      // The top byte is carried over unchanged; only the three colours are replaced.
      pixel = (pixel & 0xff000000u) | std::uint32_t(seen.red) << 16 |
              std::uint32_t(seen.green) << 8 | seen.blue;
      std::memcpy(data + y * stride + x * 4, &pixel, 4);
    }
  }
  cairo_surface_mark_dirty(image.get());
  if (cairo_surface_write_to_png(image.get(), argv[3]) != CAIRO_STATUS_SUCCESS) {
    std::fprintf(stderr, "simulate_colour_vision: cannot write %s\n", argv[3]);
    return 1;
  }
  return 0;
}

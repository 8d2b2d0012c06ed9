// Cairo, loaded on first use rather than at start: it pulls in a score of libraries (fonts,
// images, X), and every run that draws no picture, the exact conversions above all, should not
// pay for loading them. <cairo.h> supplies the types and constants; the functions come through
// this table.
#pragma once

#include <cairo-svg.h>
#include <cairo.h>

namespace picture {

struct CairoLibrary {
  decltype(&::cairo_clip) clip;
  decltype(&::cairo_create) create;
  decltype(&::cairo_destroy) destroy;
  decltype(&::cairo_fill) fill;
  decltype(&::cairo_image_surface_create) image_surface_create;
  decltype(&::cairo_image_surface_create_for_data) image_surface_create_for_data;
  decltype(&::cairo_line_to) line_to;
  decltype(&::cairo_move_to) move_to;
  decltype(&::cairo_paint) paint;
  decltype(&::cairo_rectangle) rectangle;
  decltype(&::cairo_restore) restore;
  decltype(&::cairo_save) save;
  decltype(&::cairo_select_font_face) select_font_face;
  decltype(&::cairo_set_font_size) set_font_size;
  decltype(&::cairo_set_line_width) set_line_width;
  decltype(&::cairo_set_source_rgba) set_source_rgba;
  decltype(&::cairo_show_text) show_text;
  decltype(&::cairo_status) status;
  decltype(&::cairo_stroke) stroke;
  decltype(&::cairo_status_to_string) status_to_string;
  decltype(&::cairo_surface_destroy) surface_destroy;
  decltype(&::cairo_surface_finish) surface_finish;
  decltype(&::cairo_surface_flush) surface_flush;
  decltype(&::cairo_surface_set_device_scale) surface_set_device_scale;
  decltype(&::cairo_surface_status) surface_status;
  decltype(&::cairo_surface_write_to_png_stream) surface_write_to_png_stream;
  decltype(&::cairo_svg_surface_create_for_stream) svg_surface_create_for_stream;
  decltype(&::cairo_text_extents) text_extents;
};

// Loads the library once (thread-safe) and returns its functions. If it cannot be loaded, throws
// tape::Error "Cannot draw the picture: Cairo could not be loaded (<cause>)" on every call.
const CairoLibrary& Cairo();

}  // namespace picture

/*
 * Fills a table of Cairo function pointers at run time and hands it to the drawing code. The first
 * call to Cairo() runs Load(), which looks the names up one after another and returns the table
 * together with a failure text. Both stay in one static, so later calls only test the text before
 * returning the table.
 */
#include "CairoLibrary.h"

#include <string>

#include "Errors.h"
#include "SharedLibrary.h"

namespace picture {
namespace {

struct Loaded {
  // The braces start every pointer as null, so an entry whose lookup is never reached holds no
  // garbage.
  CairoLibrary api{};
  std::string failure;  // empty once every function is resolved
};

// Hands a failure back as text: an exception leaving the static's initialiser in Cairo() would
// leave it uninitialised, and the next call would load again.
Loaded Load() {
  Loaded loaded;
  tape::SharedLibrary library = tape::OpenSharedLibrary("libcairo.so.2");
  // The && chain stops at the first name that fails: if cairo_create does, cairo_destroy and the
  // rest are not tried. Its result is dropped because the cause is read from library.failure.
  CairoLibrary& api = loaded.api;
  (void)(tape::Resolve(library, "cairo_clip", api.clip) &&
         tape::Resolve(library, "cairo_create", api.create) &&
         tape::Resolve(library, "cairo_destroy", api.destroy) &&
         tape::Resolve(library, "cairo_fill", api.fill) &&
         tape::Resolve(library, "cairo_image_surface_create", api.image_surface_create) &&
         tape::Resolve(library, "cairo_image_surface_create_for_data",
                       api.image_surface_create_for_data) &&
         tape::Resolve(library, "cairo_line_to", api.line_to) &&
         tape::Resolve(library, "cairo_move_to", api.move_to) &&
         tape::Resolve(library, "cairo_paint", api.paint) &&
         tape::Resolve(library, "cairo_rectangle", api.rectangle) &&
         tape::Resolve(library, "cairo_restore", api.restore) &&
         tape::Resolve(library, "cairo_save", api.save) &&
         tape::Resolve(library, "cairo_select_font_face", api.select_font_face) &&
         tape::Resolve(library, "cairo_set_font_size", api.set_font_size) &&
         tape::Resolve(library, "cairo_set_line_width", api.set_line_width) &&
         tape::Resolve(library, "cairo_set_source_rgba", api.set_source_rgba) &&
         tape::Resolve(library, "cairo_show_text", api.show_text) &&
         tape::Resolve(library, "cairo_status", api.status) &&
         tape::Resolve(library, "cairo_stroke", api.stroke) &&
         tape::Resolve(library, "cairo_status_to_string", api.status_to_string) &&
         tape::Resolve(library, "cairo_surface_destroy", api.surface_destroy) &&
         tape::Resolve(library, "cairo_surface_finish", api.surface_finish) &&
         tape::Resolve(library, "cairo_surface_flush", api.surface_flush) &&
         tape::Resolve(library, "cairo_surface_set_device_scale", api.surface_set_device_scale) &&
         tape::Resolve(library, "cairo_surface_status", api.surface_status) &&
         tape::Resolve(library, "cairo_surface_write_to_png_stream",
                       api.surface_write_to_png_stream) &&
         tape::Resolve(library, "cairo_svg_surface_create_for_stream",
                       api.svg_surface_create_for_stream) &&
         tape::Resolve(library, "cairo_text_extents", api.text_extents));
  loaded.failure = library.failure;
  return loaded;
}

}  // namespace

const CairoLibrary& Cairo() {
  // A failure is kept as well, so a library installed later is noticed only by a new process.
  static const Loaded loaded = Load();
  // Tested before the table is handed out, since after a failure some pointers may be null.
  if (!loaded.failure.empty()) {
    throw tape::Error("Cannot draw the picture: Cairo could not be loaded (" + loaded.failure +
                      ")");
  }
  return loaded.api;
}

}  // namespace picture

#include "CairoLibrary.h"

#include <dlfcn.h>

#include <string>

#include "Errors.h"

namespace picture {
namespace {

struct Loaded {
  CairoLibrary api{};
  std::string failure;  // empty once every function is resolved
};

std::string LastDlError() {
  const char* text = ::dlerror();
  return text ? text : "unknown cause";
}

template <typename Function>
bool Resolve(void* handle, const char* name, Function& out, std::string& failure) {
  void* symbol = ::dlsym(handle, name);
  if (symbol == nullptr) {
    failure = LastDlError();
    return false;
  }
  out = reinterpret_cast<Function>(symbol);
  return true;
}

Loaded Load() {
  Loaded loaded;
  // Never closed: Cairo stays mapped for the life of the process once it is needed.
  void* handle = ::dlopen("libcairo.so.2", RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    loaded.failure = LastDlError();
    return loaded;
  }
  CairoLibrary& api = loaded.api;
  std::string& failure = loaded.failure;
  (void)(Resolve(handle, "cairo_create", api.create, failure) &&
         Resolve(handle, "cairo_destroy", api.destroy, failure) &&
         Resolve(handle, "cairo_fill", api.fill, failure) &&
         Resolve(handle, "cairo_image_surface_create", api.image_surface_create, failure) &&
         Resolve(handle, "cairo_image_surface_create_for_data", api.image_surface_create_for_data,
                 failure) &&
         Resolve(handle, "cairo_move_to", api.move_to, failure) &&
         Resolve(handle, "cairo_paint", api.paint, failure) &&
         Resolve(handle, "cairo_rectangle", api.rectangle, failure) &&
         Resolve(handle, "cairo_select_font_face", api.select_font_face, failure) &&
         Resolve(handle, "cairo_set_font_size", api.set_font_size, failure) &&
         Resolve(handle, "cairo_set_source_rgba", api.set_source_rgba, failure) &&
         Resolve(handle, "cairo_show_text", api.show_text, failure) &&
         Resolve(handle, "cairo_status", api.status, failure) &&
         Resolve(handle, "cairo_status_to_string", api.status_to_string, failure) &&
         Resolve(handle, "cairo_surface_destroy", api.surface_destroy, failure) &&
         Resolve(handle, "cairo_surface_finish", api.surface_finish, failure) &&
         Resolve(handle, "cairo_surface_flush", api.surface_flush, failure) &&
         Resolve(handle, "cairo_surface_set_device_scale", api.surface_set_device_scale, failure) &&
         Resolve(handle, "cairo_surface_status", api.surface_status, failure) &&
         Resolve(handle, "cairo_surface_write_to_png_stream", api.surface_write_to_png_stream,
                 failure) &&
         Resolve(handle, "cairo_svg_surface_create_for_stream", api.svg_surface_create_for_stream,
                 failure) &&
         Resolve(handle, "cairo_text_extents", api.text_extents, failure));
  return loaded;
}

}  // namespace

const CairoLibrary& Cairo() {
  static const Loaded loaded = Load();
  if (!loaded.failure.empty()) {
    throw tape::Error("Cannot draw the picture: Cairo could not be loaded (" + loaded.failure +
                      ")");
  }
  return loaded.api;
}

}  // namespace picture

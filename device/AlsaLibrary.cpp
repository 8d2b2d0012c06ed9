/*
 * Fills a table of libasound functions by name at run time and hands the same copy to every
 * caller. The first call to Alsa() runs Load(), which resolves the names in turn and keeps the
 * reason if that fails. The failure is stored as text rather than thrown there, so that each
 * caller gets an error that opens with its own words.
 */
#include "AlsaLibrary.h"

#include <type_traits>

#include "Errors.h"
#include "SharedLibrary.h"

namespace device {
namespace {

struct Loaded {
  AlsaLibrary api{};
  std::string failure;  // empty once every function is resolved
};

// ALSA prints its own view of every failure ("ALSA lib pcm.c:2666: Unknown PCM ...") before
// returning the error that our message names.
void Quiet(const char*, int, const char*, int, const char*, ...) {}
static_assert(std::is_same_v<decltype(&Quiet), snd_lib_error_handler_t>);

Loaded Load() {
  Loaded loaded;
  tape::SharedLibrary library = tape::OpenSharedLibrary("libasound.so.2");
  AlsaLibrary& api = loaded.api;
  // The chain stops at the first name that does not resolve and leaves the later pointers null, so
  // the table may be used only while failure is empty.
  const bool all =
      tape::Resolve(library, "snd_pcm_open", api.pcm_open) &&
      tape::Resolve(library, "snd_pcm_close", api.pcm_close) &&
      tape::Resolve(library, "snd_pcm_hw_params_malloc", api.pcm_hw_params_malloc) &&
      tape::Resolve(library, "snd_pcm_hw_params_free", api.pcm_hw_params_free) &&
      tape::Resolve(library, "snd_pcm_hw_params_any", api.pcm_hw_params_any) &&
      tape::Resolve(library, "snd_pcm_hw_params_get_rate_min", api.pcm_hw_params_get_rate_min) &&
      tape::Resolve(library, "snd_pcm_hw_params_get_rate_max", api.pcm_hw_params_get_rate_max) &&
      tape::Resolve(library, "snd_pcm_hw_params_get_channels_min",
                    api.pcm_hw_params_get_channels_min) &&
      tape::Resolve(library, "snd_pcm_hw_params_get_channels_max",
                    api.pcm_hw_params_get_channels_max) &&
      tape::Resolve(library, "snd_pcm_set_params", api.pcm_set_params) &&
      tape::Resolve(library, "snd_pcm_readi", api.pcm_readi) &&
      tape::Resolve(library, "snd_pcm_writei", api.pcm_writei) &&
      tape::Resolve(library, "snd_pcm_prepare", api.pcm_prepare) &&
      tape::Resolve(library, "snd_pcm_drain", api.pcm_drain) &&
      tape::Resolve(library, "snd_pcm_drop", api.pcm_drop) &&
      tape::Resolve(library, "snd_strerror", api.strerror) &&
      tape::Resolve(library, "snd_lib_error_set_handler", api.lib_error_set_handler);
  loaded.failure = library.failure;
  // Called only with the whole chain resolved, since this pointer is the last one filled and would
  // otherwise be null.
  if (all) api.lib_error_set_handler(&Quiet);
  return loaded;
}

}  // namespace

const AlsaLibrary& Alsa(const std::string& what) {
  // A failed load is remembered too: later calls throw the same cause without trying the library
  // again.
  static const Loaded loaded = Load();
  if (!loaded.failure.empty()) {
    throw tape::Error(what + ": libasound could not be loaded (" + loaded.failure + ")");
  }
  return loaded.api;
}

}  // namespace device

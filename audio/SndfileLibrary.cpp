#include "SndfileLibrary.h"

#include <dlfcn.h>

#include "Errors.h"

namespace audio {
namespace {

struct Loaded {
  SndfileLibrary api{};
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
  // Never closed: libsndfile stays mapped for the life of the process once it is needed.
  void* handle = ::dlopen("libsndfile.so.1", RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    loaded.failure = LastDlError();
    return loaded;
  }
  SndfileLibrary& api = loaded.api;
  std::string& failure = loaded.failure;
  (void)(Resolve(handle, "sf_open_fd", api.open_fd, failure) &&
         Resolve(handle, "sf_open_virtual", api.open_virtual, failure) &&
         Resolve(handle, "sf_close", api.close, failure) &&
         Resolve(handle, "sf_readf_float", api.readf_float, failure) &&
         Resolve(handle, "sf_readf_short", api.readf_short, failure) &&
         Resolve(handle, "sf_write_short", api.write_short, failure) &&
         Resolve(handle, "sf_command", api.command, failure) &&
         Resolve(handle, "sf_error", api.error, failure) &&
         Resolve(handle, "sf_strerror", api.strerror, failure) &&
         Resolve(handle, "sf_error_number", api.error_number, failure));
  return loaded;
}

}  // namespace

const SndfileLibrary& Sndfile(const std::string& what) {
  static const Loaded loaded = Load();
  if (!loaded.failure.empty()) {
    throw tape::Error(what + ": libsndfile could not be loaded (" + loaded.failure + ")");
  }
  return loaded.api;
}

}  // namespace audio

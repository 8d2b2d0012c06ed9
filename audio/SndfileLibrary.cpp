/*
 * Looks up libsndfile's functions by name on the first request and keeps the outcome, good or bad,
 * for the rest of the run. The table and the failure text are stored together, and each request
 * checks the text before handing out the table.
 */
#include "SndfileLibrary.h"

#include <string>

#include "Errors.h"
#include "SharedLibrary.h"

namespace audio {
namespace {

struct Loaded {
  SndfileLibrary api{};
  std::string failure;  // empty once every function is resolved
};

Loaded Load() {
  Loaded loaded;
  tape::SharedLibrary library = tape::OpenSharedLibrary("libsndfile.so.1");
  // The chain below stops at the first function that does not resolve, leaving the later pointers
  // null.
  SndfileLibrary& api = loaded.api;
  (void)(tape::Resolve(library, "sf_open_fd", api.open_fd) &&
         tape::Resolve(library, "sf_open_virtual", api.open_virtual) &&
         tape::Resolve(library, "sf_close", api.close) &&
         tape::Resolve(library, "sf_readf_float", api.readf_float) &&
         tape::Resolve(library, "sf_readf_short", api.readf_short) &&
         tape::Resolve(library, "sf_write_short", api.write_short) &&
         tape::Resolve(library, "sf_command", api.command) &&
         tape::Resolve(library, "sf_error", api.error) &&
         tape::Resolve(library, "sf_strerror", api.strerror) &&
         tape::Resolve(library, "sf_error_number", api.error_number));
  loaded.failure = library.failure;
  return loaded;
}

}  // namespace

const SndfileLibrary& Sndfile(const std::string& what) {
  // A failed load is kept too, not retried; only the what prefix differs between calls.
  static const Loaded loaded = Load();
  if (!loaded.failure.empty()) {
    throw tape::Error(what + ": libsndfile could not be loaded (" + loaded.failure + ")");
  }
  return loaded.api;
}

}  // namespace audio

// libsndfile, loaded on first use rather than at start: it pulls in a dozen codec libraries,
// and the exact conversions, which never touch it, should not pay for loading them.
// <sndfile.h> supplies the types and constants; the functions come through this table.
#pragma once

#include <sndfile.h>

#include <string>

namespace audio {

struct SndfileLibrary {
  decltype(&::sf_open_fd) open_fd;
  decltype(&::sf_open_virtual) open_virtual;
  decltype(&::sf_close) close;
  decltype(&::sf_readf_float) readf_float;
  decltype(&::sf_readf_short) readf_short;
  decltype(&::sf_write_short) write_short;
  decltype(&::sf_command) command;
  decltype(&::sf_error) error;
  decltype(&::sf_strerror) strerror;
  decltype(&::sf_error_number) error_number;
};

// Loads the library once (thread-safe) and returns its functions. If it cannot be loaded,
// throws tape::Error "<what>: libsndfile could not be loaded (<cause>)" on every call.
const SndfileLibrary& Sndfile(const std::string& what);

}  // namespace audio

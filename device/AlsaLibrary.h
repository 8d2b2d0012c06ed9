// libasound, loaded on first use rather than at start, as libsndfile is: the program runs on a
// machine without it, and only record and play then fail, with one line. The few functions and
// constants the sound devices use are declared here, as the library's ABI has them (unchanged
// since 1.0), so that nothing else needs its headers; the functions come through this table.
#pragma once

#include <sys/types.h>

#include <bit>
#include <string>

namespace device {

// The library's own types, seen only through pointers.
struct AlsaPcm;
struct AlsaHwParams;

inline constexpr int kAlsaStreamPlayback = 0;
inline constexpr int kAlsaStreamCapture = 1;
inline constexpr int kAlsaFormatS16Le = 2;
inline constexpr int kAlsaFormatS16Be = 3;
// 16-bit samples in the host's order: what the engine's int16_t words are.
inline constexpr int kAlsaFormatS16Native =
    std::endian::native == std::endian::little ? kAlsaFormatS16Le : kAlsaFormatS16Be;
inline constexpr int kAlsaAccessInterleaved = 3;  // SND_PCM_ACCESS_RW_INTERLEAVED

using AlsaErrorHandler = void (*)(const char* file, int line, const char* function, int error,
                                  const char* format, ...);

struct AlsaLibrary {
  int (*pcm_open)(AlsaPcm** pcm, const char* name, int stream, int mode);
  int (*pcm_close)(AlsaPcm* pcm);
  int (*pcm_hw_params_malloc)(AlsaHwParams** params);
  void (*pcm_hw_params_free)(AlsaHwParams* params);
  int (*pcm_hw_params_any)(AlsaPcm* pcm, AlsaHwParams* params);
  int (*pcm_hw_params_get_rate_min)(const AlsaHwParams* params, unsigned* rate, int* direction);
  int (*pcm_hw_params_get_rate_max)(const AlsaHwParams* params, unsigned* rate, int* direction);
  int (*pcm_hw_params_get_channels_min)(const AlsaHwParams* params, unsigned* channels);
  int (*pcm_hw_params_get_channels_max)(const AlsaHwParams* params, unsigned* channels);
  int (*pcm_set_params)(AlsaPcm* pcm, int format, int access, unsigned channels, unsigned rate,
                        int softResample, unsigned latencyMicroseconds);
  long (*pcm_readi)(AlsaPcm* pcm, void* buffer, unsigned long frames);
  long (*pcm_writei)(AlsaPcm* pcm, const void* buffer, unsigned long frames);
  int (*pcm_prepare)(AlsaPcm* pcm);
  int (*pcm_drain)(AlsaPcm* pcm);
  int (*pcm_drop)(AlsaPcm* pcm);
  const char* (*strerror)(int error);
  int (*lib_error_set_handler)(AlsaErrorHandler handler);
};

// Loads the library once (thread-safe) and returns its functions; the library's own messages
// on standard error are silenced, since every failure reaches the user as one line of ours. If
// it cannot be loaded, throws tape::Error "<what>: libasound could not be loaded (<cause>)" on
// every call.
const AlsaLibrary& Alsa(const std::string& what);

}  // namespace device

// libasound, loaded on first use rather than at start, as libsndfile is: the program runs on a
// machine without it, and only record and play then fail, with one line.
// <alsa/asoundlib.h> supplies the types and constants; the functions come through this table.
#pragma once

#include <alsa/asoundlib.h>

#include <bit>
#include <string>

namespace device {

// 16-bit samples in the host's order: what the engine's int16_t words are.
inline constexpr snd_pcm_format_t kAlsaFormatS16Native =
    std::endian::native == std::endian::little ? SND_PCM_FORMAT_S16_LE : SND_PCM_FORMAT_S16_BE;

struct AlsaLibrary {
  decltype(&::snd_pcm_open) pcm_open;
  decltype(&::snd_pcm_close) pcm_close;
  decltype(&::snd_pcm_hw_params_malloc) pcm_hw_params_malloc;
  decltype(&::snd_pcm_hw_params_free) pcm_hw_params_free;
  decltype(&::snd_pcm_hw_params_any) pcm_hw_params_any;
  decltype(&::snd_pcm_hw_params_get_rate_min) pcm_hw_params_get_rate_min;
  decltype(&::snd_pcm_hw_params_get_rate_max) pcm_hw_params_get_rate_max;
  decltype(&::snd_pcm_hw_params_get_channels_min) pcm_hw_params_get_channels_min;
  decltype(&::snd_pcm_hw_params_get_channels_max) pcm_hw_params_get_channels_max;
  decltype(&::snd_pcm_set_params) pcm_set_params;
  decltype(&::snd_pcm_readi) pcm_readi;
  decltype(&::snd_pcm_writei) pcm_writei;
  decltype(&::snd_pcm_prepare) pcm_prepare;
  decltype(&::snd_pcm_drain) pcm_drain;
  decltype(&::snd_pcm_drop) pcm_drop;
  decltype(&::snd_strerror) strerror;
  decltype(&::snd_lib_error_set_handler) lib_error_set_handler;
};

// Loads the library once (thread-safe) and returns its functions; the library's own messages
// on standard error are silenced, since every failure reaches the user as one line of ours. If
// it cannot be loaded, throws tape::Error "<what>: libasound could not be loaded (<cause>)" on
// every call.
const AlsaLibrary& Alsa(const std::string& what);

}  // namespace device

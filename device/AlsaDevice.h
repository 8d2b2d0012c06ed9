// The sound card through ALSA: the default device (which PipeWire's and PulseAudio's plugins
// serve too) or one named as "arecord -L" lists them, opened for 16-bit interleaved frames.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "SoundDevice.h"

namespace device {

inline constexpr const char* kDefaultDevice = "default";

struct DeviceRequest {
  std::string name = kDefaultDevice;
  // Nothing: the device's own rate (48000 or 44100 where it offers them) and, for recording,
  // two channels where it has them, else one.
  std::optional<std::int32_t> rate;
  std::optional<int> channels;
};

// Failures to open or set up the device throw tape::Error, one line naming it and the cause;
// libasound missing throws as Alsa() does.
std::unique_ptr<SoundInput> OpenCapture(const DeviceRequest& request);
std::unique_ptr<SoundOutput> OpenPlayback(const DeviceRequest& request);

}  // namespace device

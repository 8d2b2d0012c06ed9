// The values one conversion uses. The window holds them in its controls; the command line
// presets them; the Convert action reads them.
#pragma once

#include <string>

namespace app {

// What a conversion does. The window lists the types in an order of its own and maps its list
// positions onto these; the command line names them W2M, M2W and REC.
enum class ConversionType { WaveToM5, M5ToWave, RecordingToM5 };

struct ConversionSettings {
  ConversionType Type = ConversionType::WaveToM5;
  std::string Source;
  std::string Destination;
  std::string SampleRateText = "22050";
  bool Inverted = false;
  bool FixChecksum = true;
  bool Silent = false;

  bool operator==(const ConversionSettings&) const = default;
};

}  // namespace app

// The values one conversion uses. The window holds them in its controls; the command line
// presets them; the Convert action reads them.
#pragma once

#include <string>

namespace app {

// The position in the type list. Every position other than 0 converts "m5 to wave".
enum class ConversionType : int { WaveToM5 = 0, M5ToWave = 1 };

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

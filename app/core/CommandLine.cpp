/*
 * Walks the arguments once from left to right and overwrites fields of its own copy of the
 * settings. A later switch therefore wins over an earlier one, and a field no switch names keeps
 * its value.
 */
#include "CommandLine.h"

#include <cstddef>

namespace app {

std::string UpperCase(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

ConversionSettings ApplyCommandLine(const std::vector<std::string>& arguments,
                                    ConversionSettings settings) {
  // Argument i + 1 of a switch that stands last reads as the empty text.
  const auto value = [&arguments](std::size_t i) {
    return i + 1 < arguments.size() ? arguments[i + 1] : std::string();
  };

  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string s = UpperCase(arguments[i]);
    if (s == "/SRC") {
      // The lookup gets the switch's own index, then i steps onto the operand, so a path spelled
      // "/SILENT" is not acted on.
      settings.Source = value(i++);
    } else if (s == "/DST") {
      settings.Destination = value(i++);
    } else if (s == "/SAMPLERATE") {
      settings.SampleRateText = value(i++);
    } else if (s == "/TYPE") {
      const std::string type = UpperCase(value(i++));
      // An unknown type is consumed but leaves Type unchanged.
      if (type == "W2M") settings.Type = ConversionType::WaveToM5;
      if (type == "M2W") settings.Type = ConversionType::M5ToWave;
      if (type == "REC") settings.Type = ConversionType::RecordingToM5;
    } else if (s == "/SILENT") {
      settings.Silent = true;
    } else if (s == "/INVERT") {
      // With i left alone, "/INVERT /SILENT" sets both flags.
      settings.Inverted = value(i) != "0";
    } else if (s == "/FIXCRC") {
      settings.FixChecksum = value(i) != "0";
    }
  }
  return settings;
}

}  // namespace app

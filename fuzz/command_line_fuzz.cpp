// ApplyCommandLine on any argument list: the input split at each newline, after a first byte
// that chooses the settings it starts from.
//
// Properties: the result is that of a plain scan of the switch table; it depends on nothing but
// the arguments (applying them twice changes nothing more); and the switches compose as they
// are defined: in front of any arguments, "/SILENT" only makes the run silent, "/SRC" x only
// sets the source first, "/INVERT" reads the next argument without skipping it, and an
// argument that is no switch changes nothing.
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "CommandLine.h"
#include "ConversionSettings.h"

namespace {

using app::ConversionSettings;
using app::ConversionType;
using Arguments = std::vector<std::string>;

// True when argument is name in any letter case; only a to z have a case.
bool IsSwitch(const std::string& argument, const char* name) {
  const std::string expected = name;
  if (argument.size() != expected.size()) return false;
  for (std::size_t i = 0; i < argument.size(); ++i) {
    char c = argument[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    if (c != expected[i]) return false;
  }
  return true;
}

ConversionSettings PlainScan(const Arguments& arguments, ConversionSettings settings) {
  const auto argument = [&](std::size_t i) {
    return i < arguments.size() ? arguments[i] : std::string();
  };
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& a = arguments[i];
    if (IsSwitch(a, "/SRC")) {
      settings.Source = argument(++i);
    } else if (IsSwitch(a, "/DST")) {
      settings.Destination = argument(++i);
    } else if (IsSwitch(a, "/SAMPLERATE")) {
      settings.SampleRateText = argument(++i);
    } else if (IsSwitch(a, "/TYPE")) {
      const std::string value = argument(++i);
      if (IsSwitch(value, "W2M")) settings.Type = ConversionType::WaveToM5;
      if (IsSwitch(value, "M2W")) settings.Type = ConversionType::M5ToWave;
      if (IsSwitch(value, "REC")) settings.Type = ConversionType::RecordingToM5;
    } else if (IsSwitch(a, "/SILENT")) {
      settings.Silent = true;
    } else if (IsSwitch(a, "/INVERT")) {
      settings.Inverted = argument(i + 1) != "0";
    } else if (IsSwitch(a, "/FIXCRC")) {
      settings.FixChecksum = argument(i + 1) != "0";
    }
  }
  return settings;
}

bool IsAnySwitch(const std::string& argument) {
  for (const char* name :
       {"/SRC", "/DST", "/SAMPLERATE", "/TYPE", "/SILENT", "/INVERT", "/FIXCRC"}) {
    if (IsSwitch(argument, name)) return true;
  }
  return false;
}

// name with the letters whose bit in pattern is set made lower case.
std::string InCase(const char* name, std::uint8_t pattern) {
  std::string text = name;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] >= 'A' && text[i] <= 'Z' && ((pattern >> (i % 8)) & 1) != 0) text[i] += 32;
  }
  return text;
}

Arguments Then(Arguments front, const Arguments& rest) {
  front.insert(front.end(), rest.begin(), rest.end());
  return front;
}

void Check(bool holds, const char* what) {
  fuzz::Check(holds, what);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input input(data, size);
  const std::uint8_t first = input.Byte();
  ConversionSettings start;
  start.Type = (first & 1) != 0 ? ConversionType::M5ToWave : ConversionType::WaveToM5;
  start.Inverted = (first & 2) != 0;
  start.FixChecksum = (first & 4) != 0;
  start.Silent = (first & 8) != 0;

  const fuzz::Bytes rest = input.Rest();
  Arguments arguments;
  if (!rest.empty()) {
    arguments.emplace_back();
    for (const std::uint8_t byte : rest) {
      if (byte == '\n') {
        arguments.emplace_back();
      } else {
        arguments.back().push_back(static_cast<char>(byte));
      }
    }
  }

  const ConversionSettings result = app::ApplyCommandLine(arguments, start);
  Check(result == PlainScan(arguments, start), "the result is the plain scan's");
  Check(result.Type == ConversionType::WaveToM5 || result.Type == ConversionType::M5ToWave ||
            result.Type == ConversionType::RecordingToM5,
        "the type is one of the three");
  Check(app::ApplyCommandLine(arguments, result) == result, "applying twice changes nothing");

  const std::string value = arguments.empty() ? "x" : arguments.back();
  ConversionSettings silent = start;
  silent.Silent = true;
  Check(app::ApplyCommandLine(Then({InCase("/SILENT", first)}, arguments), start) ==
            app::ApplyCommandLine(arguments, silent),
        "/SILENT in front only makes the run silent");
  ConversionSettings withSource = start;
  withSource.Source = value;
  Check(app::ApplyCommandLine(Then({InCase("/SRC", first), value}, arguments), start) ==
            app::ApplyCommandLine(arguments, withSource),
        "/SRC x in front only sets the source first");
  ConversionSettings inverted = start;
  inverted.Inverted = arguments.empty() || arguments.front() != "0";
  Check(app::ApplyCommandLine(Then({InCase("/INVERT", first)}, arguments), start) ==
            app::ApplyCommandLine(arguments, inverted),
        "/INVERT reads the next argument and does not skip it");
  if (!IsAnySwitch(value)) {
    Check(app::ApplyCommandLine(Then({value}, arguments), start) == result,
          "an argument that is no switch changes nothing");
  }
  return 0;
}

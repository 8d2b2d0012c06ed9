#include "DestinationGuess.h"

#include <sys/stat.h>

namespace app {
namespace {

// After this many taken names the folder is not one to guess in.
constexpr int kMostNumberedNames = 999;

// A link that points nowhere is a name taken too.
bool NameTaken(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

std::string GuessDestination(const std::string& source, ConversionType type) {
  if (source.empty() || source.back() == '/') return "";
  const std::size_t nameStart = source.rfind('/') == std::string::npos ? 0 : source.rfind('/') + 1;
  const std::size_t dot = source.rfind('.');
  // A dot that begins the name (".tape") is part of it, not an extension.
  const bool hasExtension = dot != std::string::npos && dot > nameStart;
  const std::string stem = hasExtension ? source.substr(0, dot) : source;
  const std::string extension = type == ConversionType::M5ToWave ? ".wav" : ".m5";

  if (!NameTaken(stem + extension)) return stem + extension;
  for (int number = 2; number <= kMostNumberedNames; ++number) {
    const std::string candidate = stem + "-" + std::to_string(number) + extension;
    if (!NameTaken(candidate)) return candidate;
  }
  return "";
}

}  // namespace app

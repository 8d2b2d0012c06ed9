#include "TapeName.h"

namespace convert {
namespace {

constexpr const char* kNameless = "tape";
constexpr char kReplacement = '_';

bool Safe(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.';
}

}  // namespace

std::string FileNameOf(const std::string& programName) {
  std::string name;
  for (const char c : programName) name += Safe(c) ? c : kReplacement;
  // Padding that became '_', and dots that would stand before the extension.
  while (!name.empty() && (name.back() == kReplacement || name.back() == '.')) name.pop_back();
  if (name.empty()) return kNameless;
  if (name.front() == '.') name.front() = kReplacement;
  return name;
}

}  // namespace convert

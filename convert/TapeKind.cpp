/*
 * Compares the last four characters of a path with ".cas", ignoring case: "A.CAS" gives Cas,
 * "a.cas.m5" gives M5.
 */
#include "TapeKind.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace convert {

TapeKind TapeKindForPath(const std::string& path) {
  constexpr std::string_view kCas = ".cas";
  // With a shorter path the subtraction below would wrap and substr would throw.
  if (path.size() < kCas.size()) return TapeKind::M5;
  const std::string_view end = std::string_view(path).substr(path.size() - kCas.size());
  const bool cas = std::equal(end.begin(), end.end(), kCas.begin(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == b;
  });
  return cas ? TapeKind::Cas : TapeKind::M5;
}

}  // namespace convert

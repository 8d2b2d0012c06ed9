/*
 * Builds a path prefix from the environment without checking that the directory exists.
 */
#include "TempDirectory.h"

#include <cstdlib>

namespace tape {

std::string GetTempDirectory() {
  const char* fromEnvironment = std::getenv("TMPDIR");
  std::string directory =
      fromEnvironment != nullptr && *fromEnvironment != '\0' ? fromEnvironment : "/tmp";
  // Never empty here, so back() is valid.
  if (directory.back() != '/') directory += '/';
  return directory;
}

}  // namespace tape

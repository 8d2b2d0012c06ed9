// Where "wave to m5" keeps its intermediate files.
#pragma once

#include <string>

namespace tape {

// $TMPDIR when it is set and not empty, else /tmp; always ending in "/".
std::string GetTempDirectory();

}  // namespace tape

// The two kinds of tape image, told apart by a file's name.
#pragma once

#include <string>

namespace convert {

enum class TapeKind { M5, Cas };

// By the name: ".cas" (any letter case) is a MAME cassette, anything else ".m5".
TapeKind TapeKindForPath(const std::string& path);

}  // namespace convert

// A file name made from a header block's program name: what a tape recorded without -o is
// called, and each program of a side split into its own. Any byte a file name should not hold (a
// slash, a control code, a blank, anything outside plain ASCII letters, digits, '-', '_' and '.')
// becomes '_', none ends one; a name that would be hidden or empty is made visible.
#pragma once

#include <string>

namespace convert {

// "GAME 1" -> "GAME_1"; "A/B." -> "A_B"; ".X" -> "_X"; "" and ".." -> "tape".
std::string FileNameOf(const std::string& programName);

}  // namespace convert

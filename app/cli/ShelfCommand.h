// decode --each: a shelf of recordings, each decoded to its own tape (not takes of one), a few
// at once, and one table of them at the end.
#pragma once

#include "CliArguments.h"

namespace cli {

// 1 if any recording failed, else 3 if any tape is incomplete, else 0.
int RunShelf(const DecodeArguments& arguments);

}  // namespace cli

// The destination the window proposes for a source: beside it, under its name with the
// extension of what the type writes, and never the name of a file that is already there, so a
// guess can never replace anything.
#pragma once

#include <string>

#include "ConversionSettings.h"

namespace app {

// NAME.m5 for "wave to m5" and "recording to m5", NAME.wav for "m5 to wave", NAME being the
// source without its extension; where that exists NAME-2, NAME-3, ... Empty for an empty
// source, or when no free name is found.
std::string GuessDestination(const std::string& source, ConversionType type);

}  // namespace app

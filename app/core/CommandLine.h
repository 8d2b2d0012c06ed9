// The command-line switches preset the ConversionSettings. A pure function, so that the window,
// the headless run and the tests all read the arguments the same way.
#pragma once

#include <string>
#include <vector>

#include "ConversionSettings.h"

namespace app {

// Upper-cases the letters a to z and leaves every other byte as it is, whatever the locale.
std::string UpperCase(std::string text);

// Applies the switches in arguments (those after the program's name, in order) to settings and
// returns the result. Switches match in any letter case; "/SRC", "/DST", "/SAMPLERATE" and
// "/TYPE" take the next argument and skip it; "/INVERT" and "/FIXCRC" read the next argument
// without skipping it, and are off only for the exact text "0"; a switch given twice acts
// twice; anything else is passed over.
ConversionSettings ApplyCommandLine(const std::vector<std::string>& arguments,
                                    ConversionSettings settings);

}  // namespace app

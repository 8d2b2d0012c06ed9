// Start-up and the Convert action, on the FormView alone, so that they run and are tested
// without a window.
#pragma once

#include <string>
#include <vector>

#include "ConversionSettings.h"
#include "FormView.h"

namespace app {

// Runs when the main window is created: defaults, then the command line (the arguments after
// the program's name), then in a silent run the one conversion and the termination request.
// Returns the process's exit status: 1 after a failed silent run, else 0.
int FormCreate(FormView& view, const std::vector<std::string>& arguments);

// The Convert action. Throws what the conversion throws; the caller reports it.
void Button1Click(FormView& view);

// Converts the sample-rate text, dispatches to the engine, shows "Done" unless silent.
void RunConversion(const ConversionSettings& settings, FormView& view);

}  // namespace app

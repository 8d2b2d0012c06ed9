// Start-up and the Convert action, on the FormView alone, so that they run and are tested
// without a window.
#pragma once

#include "ConversionSettings.h"
#include "FormView.h"

namespace app {

// Runs when the main window is created: defaults, then the settings the command line gave
// (ApplyCommandLine on ConversionSettings(), whose start values are the window's as built), then
// in a silent run the one conversion and the termination request. Returns the process's exit
// status: 1 after a failed silent run, else 0.
int FormCreate(FormView& view, const ConversionSettings& commandLine);

// The Convert action. Throws what the conversion throws; the caller reports it.
void Button1Click(FormView& view);

// A press of "Convert" in the window: Button1Click, with a failure shown by the default failure
// report (the message with FailureReportText's full stop).
void ConvertClicked(FormView& view);

// Converts the sample-rate text, dispatches to the engine, shows "Done" unless silent.
void RunConversion(const ConversionSettings& settings, FormView& view);

}  // namespace app

// Start-up and the Convert action, on the FormView alone, so that they run and are tested
// without a window.
#pragma once

#include <exception>

#include "ConversionSettings.h"
#include "FormView.h"

namespace app {

// Thrown from a conversion's progress when the view asks it to stop; the destination is left as
// it was, and the Convert action says "Cancelled".
class ConversionCancelled : public std::exception {
 public:
  const char* what() const noexcept override { return "Cancelled"; }
};

// The exit status of a silent run whose recording decoded with some block not good, as the
// subcommands use it.
inline constexpr int kSomeBlocksNotGood = 3;

// Runs when the main window is created: defaults, then the settings the command line gave
// (ApplyCommandLine on ConversionSettings(), whose start values are the window's as built), then
// in a silent run the one conversion and the termination request. Returns the process's exit
// status: 1 after a failed silent run, kSomeBlocksNotGood after a silent "recording to m5" with
// some block not good, else 0.
int FormCreate(FormView& view, const ConversionSettings& commandLine);

// The Convert action. Returns RunConversion's status; throws what the conversion throws, and
// the caller reports it.
int Button1Click(FormView& view);

// A press of "Convert" in the window: Button1Click, with a failure shown by the default failure
// report (the message with FailureReportText's full stop), and a cancelled run told in the memo.
void ConvertClicked(FormView& view);

// Converts the sample-rate text (for the two exact types), dispatches to the engine, and shows
// the outcome unless silent: "Done", or for "recording to m5" the report in the memo, its
// picture, and a warning when some block is not good. A silent run prints the report on
// standard output. Before anything is written, "m5 to wave" refuses a source that is a recording
// and a destination that is a tape image, and the two types that write a tape refuse a
// destination that is a recording (convert::ExistingFileKind); "wave to m5" that writes an empty
// tape says in the memo where to turn instead.
// Returns kSomeBlocksNotGood when some block is not good, else 0.
int RunConversion(const ConversionSettings& settings, FormView& view);

}  // namespace app

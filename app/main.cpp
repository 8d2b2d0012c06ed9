// Start-up of tallowin: the window when one can be opened, the conversion alone when "/SILENT"
// is given and none can. The headless path never loads the toolkit.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "ConsoleView.h"
#include "FailureReport.h"
#include "FormLogic.h"
#include "ProgramInfo.h"
#include "WindowLoader.h"

// Where an installed program finds the window module, relative to its own folder.
#ifndef TALLOWIN_WINDOW_DIR_FROM_BIN
#define TALLOWIN_WINDOW_DIR_FROM_BIN "../lib/tallowin"
#endif

namespace {

constexpr const char* kUsage = R"(Usage: tallowin [switches]
Converts a Sord M5 tape image (.m5) into a WAVE recording, or a recording into a tape image.
Without /SILENT the window opens, preset by the switches.

  /TYPE W2M|M2W   W2M: wave to m5 (the default); M2W: m5 to wave
  /SRC path       the file to convert
  /DST path       the file to write; an existing one is overwritten
  /SAMPLERATE n   samples per second of the WAVE that M2W writes (default 22050);
                  only 44100 converts back with W2M
  /FIXCRC 0|1     M2W: repair each block's checksum (on unless the value is 0; default on)
  /INVERT 0|1     W2M: read the recording with the opposite polarity (on unless the
                  value is 0; default off)
  /SILENT         convert once and end; needs no display. On failure the message goes
                  to standard error and the exit status is 1
  --help          this text
  --version       the program's version

Switches match in any letter case; other arguments are passed over.

Example:
  tallowin /TYPE M2W /SRC game.m5 /DST game.wav /SAMPLERATE 44100 /SILENT
)";

void NoWindow(const std::string& why) {
  std::cerr << "tallowin: no window can be opened (" << why
            << "); /SILENT converts without a window" << std::endl;
}

int RunHeadless(const app::ConversionSettings& settings) {
  app::ConsoleView view(std::cout, std::cerr);
  return app::FormCreate(view, settings);
}

int Run(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  // Only as the first argument, so that a path given to a switch is never taken for these.
  if (!arguments.empty() && arguments.front() == "--help") {
    std::cout << kUsage;
    return 0;
  }
  if (!arguments.empty() && arguments.front() == "--version") {
    std::cout << "Tallowin " << tallowin::kVersion << std::endl;
    return 0;
  }

  // The one reading of the switches: the window and the headless run both start from it.
  const app::ConversionSettings settings =
      app::ApplyCommandLine(arguments, app::ConversionSettings());
  const std::string noDisplay = app::WhyNoVisibleDisplay();
  if (!noDisplay.empty()) {
    if (settings.Silent) return RunHeadless(settings);
    NoWindow(noDisplay);
    return 1;
  }

  try {
    const auto modules =
        app::WindowModulePaths(app::ExecutablePath(), TALLOWIN_WINDOW_DIR_FROM_BIN);
    return app::RunWindow(modules, argc > 0 ? argv[0] : "tallowin", settings);
  } catch (const app::WindowUnavailable& unavailable) {
    // Nothing has been shown or converted yet, so a silent run can still go headless.
    if (settings.Silent) return RunHeadless(settings);
    NoWindow(unavailable.what());
    return 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::exception& failure) {
    std::cerr << "tallowin: " << app::FailureMessage(failure) << std::endl;
    return 1;
  }
}

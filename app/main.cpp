// Start-up of tallowin: the window when one can be opened, the conversion alone when "/SILENT"
// is given and none can. The headless path never loads the toolkit.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "CliArguments.h"
#include "CliProgram.h"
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
  // A subcommand, or a request for help, starts the command line for scripts.
  if (cli::StartsCli(arguments)) return cli::RunCli(arguments);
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

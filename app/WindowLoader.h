// Finds and runs the window module. The program links no toolkit: the module, and Qt with it,
// is loaded only when a window is wanted, from a place fixed relative to the executable so
// that nothing in the environment can substitute another library.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "ConversionSettings.h"

namespace app {

// No window can be opened: the module is missing or broken, or it found no display. what()
// says why, without the advice to use /SILENT.
class WindowUnavailable : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Why no window would be seen, or empty when one would: no display is named (DISPLAY,
// WAYLAND_DISPLAY), or Qt is told to draw nowhere (QT_QPA_PLATFORM offscreen, minimal). A
// silent run then converts headless, since nobody could dismiss its "Error" box, and any other
// run ends, since nobody could close its window.
std::string WhyNoVisibleDisplay();

// The module's paths in the order tried: beside the executable (the build tree), then in
// moduleDirFromBin, relative to the executable's folder (an installed program).
std::vector<std::string> WindowModulePaths(const std::string& executable,
                                           const std::string& moduleDirFromBin);

// The running program's own path, from /proc/self/exe.
std::string ExecutablePath();

// Loads the first module of modulePaths that loads and runs the window on this program's front
// end, started with the settings the command line gave. Returns the window's exit status.
// Throws WindowUnavailable when no module loads, when it lacks the entry point, or when it
// reports that no display can be reached; nothing has been shown then.
int RunWindow(const std::vector<std::string>& modulePaths, const std::string& programName,
              const ConversionSettings& commandLine);

}  // namespace app

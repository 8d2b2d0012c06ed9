// Finds and runs the window module. The program links no toolkit: the module, and Qt with it,
// is loaded only when a window is wanted, from a place fixed relative to the executable so
// that nothing in the environment can substitute another library.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace app {

// No window can be opened: the module is missing or broken, or it found no display. what()
// says why, without the advice to use /SILENT.
class WindowUnavailable : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Whether the environment names a display: DISPLAY or WAYLAND_DISPLAY, or a Qt platform plugin
// (QT_QPA_PLATFORM, e.g. offscreen) that needs none. Without one, loading the toolkit is
// pointless.
bool DisplayNamed();

// Whether a window would be seen: a display is named and Qt is not told to draw nowhere
// (offscreen, minimal). A silent run without one converts headless, since nobody could
// dismiss its "Error" box.
bool DisplayVisible();

// The module's paths in the order tried: beside the executable (the build tree), then in
// moduleDirFromBin, relative to the executable's folder (an installed program).
std::vector<std::string> WindowModulePaths(const std::string& executable,
                                           const std::string& moduleDirFromBin);

// The running program's own path, from /proc/self/exe.
std::string ExecutablePath();

// Loads the first module of modulePaths that loads and runs the window with argc and argv.
// Returns the window's exit status. Throws WindowUnavailable when no module loads, when it
// lacks the entry point, or when it reports that no display can be reached; nothing has been
// shown then.
int RunWindow(const std::vector<std::string>& modulePaths, int argc, char** argv);

}  // namespace app

// The one entry point of the window module, which the program loads at run time only when a
// window is wanted.
#pragma once

namespace app {

// Returned when no window can be opened (the toolkit cannot reach a display).
inline constexpr int kNoDisplay = -1;

// Symbol looked up in the module.
inline constexpr const char* kRunWindowSymbol = "TallowinRunWindow";

}  // namespace app

// Runs the whole windowed program: application, main window, event loop. Returns the exit
// status, or app::kNoDisplay before anything is shown when no display can be reached.
extern "C" int TallowinRunWindow(int argc, char** argv);

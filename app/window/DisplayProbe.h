// Whether Qt will find a display. Qt aborts the process when its platform cannot connect, so
// the window module asks first, the way Qt would connect, and reports "no display" instead.
#pragma once

#include <string_view>

struct xcb_connection_t;

namespace app {

// Reads QT_QPA_PLATFORM, DISPLAY, WAYLAND_DISPLAY and XDG_RUNTIME_DIR. A platform that needs no
// display server (offscreen, minimal, vnc, ...) counts as reachable; xcb is reachable when an X
// connection opens, wayland when its socket accepts a connection. Without QT_QPA_PLATFORM either
// server will do.
//
// The X connection that proved the display is held for the probe's life: an X server resets
// when its last client leaves and may refuse a connection made meanwhile, so the probe must
// outlive the moment Qt connects.
class DisplayProbe {
 public:
  DisplayProbe();
  ~DisplayProbe();
  DisplayProbe(const DisplayProbe&) = delete;
  DisplayProbe& operator=(const DisplayProbe&) = delete;

  bool reachable() const { return reachable_; }

 private:
  bool PlatformReachable(std::string_view platform);
  bool X11Reachable();

  bool reachable_ = false;
  xcb_connection_t* x11_ = nullptr;
};

}  // namespace app

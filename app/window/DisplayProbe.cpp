#include "DisplayProbe.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace app {
namespace {

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

bool WaylandReachable() {
  const std::string name = Environment("WAYLAND_DISPLAY");
  if (name.empty()) return false;
  std::string path = name;
  if (name.front() != '/') {
    const std::string runtime = Environment("XDG_RUNTIME_DIR");
    if (runtime.empty()) return false;
    path = runtime + "/" + name;
  }
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (socket < 0) return false;
  // A compositor keeps no state for a client that leaves at once; nothing needs holding here.
  const bool connected =
      ::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::close(socket);
  return connected;
}

}  // namespace

DisplayProbe::DisplayProbe() {
  const std::string platforms = Environment("QT_QPA_PLATFORM");
  if (platforms.empty()) {
    reachable_ = X11Reachable() || WaylandReachable();
    return;
  }
  // "wayland;xcb" is a list that Qt tries in turn.
  std::string_view rest = platforms;
  while (!reachable_) {
    const std::size_t end = rest.find(';');
    const std::string_view platform = rest.substr(0, end);
    reachable_ = !platform.empty() && PlatformReachable(platform);
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
}

DisplayProbe::~DisplayProbe() {
  if (x11_ != nullptr) xcb_disconnect(x11_);
}

bool DisplayProbe::PlatformReachable(std::string_view platform) {
  // "xcb:option=value": the options do not change where it connects.
  platform = platform.substr(0, platform.find(':'));
  if (platform == "xcb") return X11Reachable();
  if (platform.starts_with("wayland")) return WaylandReachable();
  return true;
}

bool DisplayProbe::X11Reachable() {
  if (x11_ != nullptr) return true;
  if (Environment("DISPLAY").empty()) return false;
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  // xcb_connect never returns null; a failed connection is an object in an error state.
  if (xcb_connection_has_error(connection) != 0) {
    xcb_disconnect(connection);
    return false;
  }
  x11_ = connection;
  return true;
}

}  // namespace app

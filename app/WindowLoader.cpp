/*
 * Decides whether a window could be seen, finds the window module's file and runs it through its
 * one C entry point. ExecutablePath yields the path from which WindowModulePaths builds its list,
 * and RunWindow tries that list in order. Failures to load are gathered until the list is used up,
 * then leave as one WindowUnavailable.
 */
#include "WindowLoader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "ProgramInfo.h"
#include "SettingsInC.h"
#include "WindowHost.h"

namespace app {
namespace {

// dlerror returns null when nothing failed since it was last asked, and a std::string can't be
// built from null.
std::string LastLoaderError() {
  const char* text = ::dlerror();
  return text != nullptr ? text : "unknown loader error";
}

// A variable set to the empty string counts as not set.
bool Set(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

}  // namespace

std::string WhyNoVisibleDisplay() {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  const std::string name = platform != nullptr ? platform : "";
  // rfind from position 0 tests for a prefix, so a name with options after it, such as
  // "offscreen:x", matches too.
  if (name.rfind("offscreen", 0) == 0 || name.rfind("minimal", 0) == 0) {
    return "QT_QPA_PLATFORM=" + name + " draws where nobody can see it";
  }
  if (!Set("DISPLAY") && !Set("WAYLAND_DISPLAY")) {
    return "no display: DISPLAY and WAYLAND_DISPLAY are not set";
  }
  return "";
}

std::vector<std::string> WindowModulePaths(const std::string& executable,
                                           const std::string& moduleDirFromBin) {
  // "/opt/t/bin/tallowin" gives "/opt/t/bin"; a name without a slash gives ".".
  const std::string::size_type slash = executable.rfind('/');
  const std::string bin = slash == std::string::npos ? "." : executable.substr(0, slash);
  return {bin + "/" + tallowin::kWindowModuleFile,
          bin + "/" + moduleDirFromBin + "/" + tallowin::kWindowModuleFile};
}

std::string ExecutablePath() {
  std::string path(256, '\0');
  for (;;) {
    const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
    if (length < 0) {
      throw WindowUnavailable(std::string("cannot find the program's own path: ") +
                              std::strerror(errno));
    }
    // readlink cuts a long path without an error, so a result that fills the buffer may be
    // incomplete. The buffer then doubles, from 256 to 512 and so on.
    if (static_cast<std::size_t>(length) < path.size()) {
      path.resize(static_cast<std::size_t>(length));
      return path;
    }
    path.resize(path.size() * 2);
  }
}

int RunWindow(const std::vector<std::string>& modulePaths, const std::string& programName,
              const ConversionSettings& commandLine) {
  const TallowinWindowStart start{programName.c_str(), ToC(commandLine), &ProgramHost()};
  std::string failures;
  for (const std::string& path : modulePaths) {
    // Never closed: Qt does not survive being unloaded, and the process ends soon after.
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
      if (!failures.empty()) failures += "; ";
      failures += LastLoaderError();
      continue;
    }
    using Entry = int (*)(const TallowinWindowStart*);
    auto* entry = reinterpret_cast<Entry>(::dlsym(module, kRunWindowSymbol));
    // A module that loads but lacks the symbol ends the search; later paths are not tried.
    if (entry == nullptr) throw WindowUnavailable(LastLoaderError());

    const int status = entry(&start);
    if (status == kNoDisplay) throw WindowUnavailable("the display cannot be reached");
    return status;
  }
  throw WindowUnavailable(failures.empty() ? "no window module" : failures);
}

}  // namespace app

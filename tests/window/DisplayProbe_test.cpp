// The display probe decides between opening the window and reporting "no display"; a wrong
// "yes" lets Qt abort the process.
#include "DisplayProbe.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>

#include "TestFiles.h"
#include "TestTools.h"

namespace {

using testing_support::TempDir;

const char* const kVariables[] = {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY",
                                  "XDG_RUNTIME_DIR"};

// Sets exactly the given variables of the probe's four for the test's life, then restores them.
class Environment {
 public:
  explicit Environment(const std::map<std::string, std::string>& values) {
    for (const char* name : kVariables) {
      const char* old = std::getenv(name);
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
      const auto value = values.find(name);
      if (value != values.end()) {
        ::setenv(name, value->second.c_str(), 1);
      } else {
        ::unsetenv(name);
      }
    }
  }
  ~Environment() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

// A socket that accepts connections, as a Wayland compositor's does.
class ListeningSocket {
 public:
  explicit ListeningSocket(const std::string& path) : fd_(::socket(AF_UNIX, SOCK_STREAM, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd_, 4) != 0) {
      ADD_FAILURE() << "cannot listen on " << path;
    }
  }
  ~ListeningSocket() { ::close(fd_); }

 private:
  int fd_;
};

TEST(DisplayProbeTest, AnswersByPlatformAndServer) {
  TempDir dir;
  ListeningSocket compositor(dir / "wayland-7");
  const std::string noX = ":4711";  // no server listens there
  struct Case {
    std::map<std::string, std::string> environment;
    bool reachable;
  } cases[] = {
      {{}, false},
      {{{"DISPLAY", noX}}, false},
      {{{"QT_QPA_PLATFORM", "offscreen"}}, true},
      {{{"QT_QPA_PLATFORM", "minimal"}, {"DISPLAY", noX}}, true},
      {{{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", noX}}, false},
      {{{"QT_QPA_PLATFORM", "xcb:nograb"}, {"DISPLAY", noX}}, false},
      {{{"WAYLAND_DISPLAY", "wayland-7"}, {"XDG_RUNTIME_DIR", dir.path()}}, true},
      {{{"WAYLAND_DISPLAY", "wayland-8"}, {"XDG_RUNTIME_DIR", dir.path()}}, false},
      // A relative socket name needs the runtime directory.
      {{{"WAYLAND_DISPLAY", "wayland-7"}}, false},
      {{{"WAYLAND_DISPLAY", dir / "wayland-7"}}, true},
      // Qt would try xcb only, whatever else is there.
      {{{"QT_QPA_PLATFORM", "xcb"}, {"WAYLAND_DISPLAY", dir / "wayland-7"}}, false},
      {{{"QT_QPA_PLATFORM", "wayland"}, {"WAYLAND_DISPLAY", dir / "wayland-8"}}, false},
      {{{"QT_QPA_PLATFORM", "wayland;xcb"}, {"DISPLAY", noX}}, false},
      {{{"QT_QPA_PLATFORM", "wayland;xcb"}, {"WAYLAND_DISPLAY", dir / "wayland-7"}}, true},
  };
  for (const Case& c : cases) {
    std::string description;
    for (const auto& [name, value] : c.environment) description += name + "=" + value + " ";
    SCOPED_TRACE(description);
    const Environment environment(c.environment);
    EXPECT_EQ(app::DisplayProbe().reachable(), c.reachable);
  }
}

// A real X server, started for the test. An X server resets when its last client leaves and may
// refuse whoever connects meanwhile: the probe's connection must still be open when Qt makes
// its own, or the program would meet the reset that the probe itself caused.
TEST(DisplayProbeTest, FindsARunningXServerAndHoldsItForQt) {
  ASSERT_TRUE(testing_support::ToolInstalled("Xvfb"));
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  const pid_t server = ::fork();
  ASSERT_GE(server, 0);
  if (server == 0) {
    ::close(pipeFds[0]);
    const std::string fd = std::to_string(pipeFds[1]);
    const int devNull = ::open("/dev/null", O_WRONLY);
    ::dup2(devNull, STDERR_FILENO);
    ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0",
             "64x64x24", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(pipeFds[1]);
  std::string number;
  char c;
  while (::read(pipeFds[0], &c, 1) == 1 && c != '\n') number += c;
  ::close(pipeFds[0]);
  if (!number.empty()) {
    // A reset shows in some tries only; eight make a missing hold very likely to show.
    for (int attempt = 0; attempt < 8; ++attempt) {
      std::map<std::string, std::string> values = {{"DISPLAY", ":" + number}};
      if (attempt % 2 == 1) values["QT_QPA_PLATFORM"] = "xcb";
      const Environment environment(values);
      {
        const app::DisplayProbe probe;
        EXPECT_TRUE(probe.reachable()) << "attempt " << attempt;
        xcb_connection_t* qt = xcb_connect(nullptr, nullptr);
        EXPECT_EQ(xcb_connection_has_error(qt), 0) << "attempt " << attempt;
        xcb_disconnect(qt);
      }
      // Both clients gone, the server resets; the next attempt starts after it.
      ::usleep(100 * 1000);
    }
  }
  ::kill(server, SIGTERM);
  int status = 0;
  ::waitpid(server, &status, 0);
  ASSERT_FALSE(number.empty()) << "Xvfb did not start (exit status " << WEXITSTATUS(status) << ")";
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

/*
 * Looks a tool up in the list at TALLOWIN_TEST_TOOLS, then checks that this machine has it.
 * ToolInstalled reads the list first, so an unlisted name fails even where the tool is installed.
 * Nothing is cached: the list is read again on each call.
 */
#include "TestTools.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testing_support {
namespace {

struct Tool {
  std::string kind;  // "program", "python" or "file"
  std::string name;
  std::string package;
};

// The row for name in the list, or an empty Tool.
Tool Listed(std::string_view name) {
  std::ifstream list(TALLOWIN_TEST_TOOLS);
  if (!list) throw std::runtime_error("cannot read " + std::string(TALLOWIN_TEST_TOOLS));
  std::string line;
  while (std::getline(list, line)) {
    std::istringstream fields(line);
    Tool tool;
    // A blank line or one with fewer than three fields fails the extraction and is skipped.
    // Testing that first also means kind is not empty when front() is called.
    if (!(fields >> tool.kind >> tool.name >> tool.package) || tool.kind.front() == '#') continue;
    if (tool.name == name) return tool;
  }
  return {};
}

bool IsExecutable(const std::string& path) {
  return ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::string FindProgram(std::string_view name) {
  const char* path = std::getenv("PATH");
  std::istringstream folders(path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin");
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    // An empty PATH entry, as in "/bin::/usr/bin", stands for the current directory.
    const std::string candidate = (folder.empty() ? "." : folder) + "/" + std::string(name);
    if (IsExecutable(candidate)) return candidate;
  }
  return "";
}

::testing::AssertionResult ToolInstalled(std::string_view name) {
  const Tool tool = Listed(name);
  if (tool.name.empty()) {
    return ::testing::AssertionFailure()
           << name << " is used by a test but not listed in " << TALLOWIN_TEST_TOOLS
           << ": list it with its Debian package, so that scripts/bootstrap installs it";
  }
  // Only a "program" is searched for on PATH; for other kinds the name is itself the path, which
  // must be readable.
  const bool present = tool.kind == "program" ? !FindProgram(tool.name).empty()
                                              : ::access(tool.name.c_str(), R_OK) == 0;
  if (!present) {
    return ::testing::AssertionFailure() << tool.name << " is not installed: scripts/bootstrap "
                                         << "installs it (Debian package " << tool.package << ")";
  }
  return ::testing::AssertionSuccess();
}

}  // namespace testing_support

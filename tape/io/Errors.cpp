/*
 * Builds the user's message for a failed file operation. A FileError given an error number has
 * SystemCause put it into words, then delegates to the constructor that takes a cause, where
 * FileErrorText joins verb, path and cause. Paths are shown absolute, so the message is clear
 * whatever the current directory.
 */
#include "Errors.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace tape {
namespace {

const char* Verb(FileError::Action action) {
  switch (action) {
    case FileError::Action::Open:
      return "open";
    case FileError::Action::Create:
      return "create";
    case FileError::Action::Read:
      return "read";
    case FileError::Action::Write:
      return "write";
  }
  return "use";
}

std::string CurrentDirectory() {
  std::vector<char> buffer(4096);
  // ERANGE means the buffer is too small, so it doubles from 4096 until the path fits. Any other
  // failure gives an empty string, and AbsolutePath then resolves a relative path from "/".
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return "";
    buffer.resize(buffer.size() * 2);
  }
  return buffer.data();
}

// "-" is standard input or output wherever a file goes.
std::string FileErrorText(FileError::Action action, const std::string& path,
                          const std::string& cause) {
  if (path == "-") {
    const bool reading = action == FileError::Action::Open || action == FileError::Action::Read;
    return (reading ? "Cannot read standard input. " : "Cannot write to standard output. ") + cause;
  }
  return "Cannot " + std::string(Verb(action)) + " file \"" + AbsolutePath(path) + "\". " + cause;
}

}  // namespace

FileError::FileError(Action action, const std::string& path, const std::string& cause)
    : Error(FileErrorText(action, path, cause)), action_(action) {}

FileError::FileError(Action action, const std::string& path, int errorNumber)
    : FileError(action, path, SystemCause(errorNumber)) {}

// Works on the text alone: the file need not exist and symbolic links are not followed.
// "/a/./b//../c" becomes "/a/c". An empty path stays empty.
std::string AbsolutePath(const std::string& path) {
  if (path.empty()) return path;
  const std::string full = path.front() == '/' ? path : CurrentDirectory() + "/" + path;

  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= full.size()) {
    std::size_t end = full.find('/', start);
    if (end == std::string::npos) end = full.size();
    const std::string part = full.substr(start, end - start);
    if (part == "..") {
      // A ".." at the root has nothing to remove and is ignored, so "/../x" gives "/x".
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string result;
  for (const std::string& part : parts) result += "/" + part;
  return result.empty() ? "/" : result;
}

// Trailing blanks and full stops are cut from the system's text, so the cause ends the same way
// whatever the C library adds.
std::string SystemCause(int errorNumber) {
  std::string text = std::strerror(errorNumber);
  while (!text.empty() && (text.back() == ' ' || text.back() == '.')) text.pop_back();
  return text;
}

}  // namespace tape

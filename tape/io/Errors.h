// The engine's failures. what() is the message the user sees, word for word.
#pragma once

#include <stdexcept>
#include <string>

namespace tape {

// Any failure of a conversion that is not about one particular file.
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A file that could not be opened, created, read or written: the path made absolute and the
// cause, e.g. Cannot open file "/home/me/game.m5". No such file or directory
class FileError : public Error {
 public:
  enum class Action { Open, Create, Read, Write };

  FileError(Action action, const std::string& path, const std::string& cause);
  // The cause is the system's description of errorNumber.
  FileError(Action action, const std::string& path, int errorNumber);

  Action action() const { return action_; }

 private:
  Action action_;
};

// The path made absolute against the working directory, with "." and ".." resolved by name;
// symbolic links are not followed. The empty path stays empty.
std::string AbsolutePath(const std::string& path);

// strerror(errorNumber) without trailing blanks and full stops.
std::string SystemCause(int errorNumber);

}  // namespace tape

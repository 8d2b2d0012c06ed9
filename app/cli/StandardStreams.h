// Where the command line's text goes: standard output with every write checked (a script must
// learn that its output was lost), files through tape::FileStream, warnings on standard error.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "FileStream.h"

namespace cli {

// Throws tape::Error ("Cannot write to standard output. No space left on device").
void WriteStandardOutput(std::string_view text);

// Writes text to path ("-": standard output), never over any of notSameAs.
void WriteTextFile(const std::string& path, std::string_view text,
                   const std::vector<tape::FileId>& notSameAs);

// The same, piece by piece, for a text too long to hold whole: a file takes path's name only on
// Close() (see tape::FileStream::Create).
class TextOutput {
 public:
  TextOutput(const std::string& path, const std::vector<tape::FileId>& notSameAs);
  void Write(std::string_view text);
  void Close();

 private:
  std::optional<tape::FileStream> file_;  // none for standard output
};

// "tallowin: warning: " and the line, on standard error.
void Warn(const std::string& line);
// The line as it is, on standard error.
void WriteErrorLine(const std::string& line);
// "tallowin: " and the line, on standard error.
void Complain(const std::string& line);

bool StandardErrorIsTerminal();

// The file at path, for refusing to write over it; nothing when it does not exist.
std::vector<tape::FileId> FileIdsOf(const std::vector<std::string>& paths);

}  // namespace cli

// Where the command line's text goes: standard output with every write checked (a script must
// learn that its output was lost), files through tape::FileStream, warnings on standard error.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "FileStream.h"
#include "ReplacementBatch.h"
#include "TextSink.h"

namespace cli {

// Throws tape::Error ("Cannot write to standard output. No space left on device").
void WriteStandardOutput(std::string_view text);

// The listing of blocks on standard output (or standard error, when standard output carries
// the tape). A reader that has gone (`| head -1`) ends it quietly; any other failure throws.
class ListingSink : public report::TextSink {
 public:
  // beforeWrite: called before each write (to wipe a progress bar).
  ListingSink(bool toStandardError, std::function<void()> beforeWrite)
      : toStandardError_(toStandardError), beforeWrite_(std::move(beforeWrite)) {}
  void Write(std::string_view text) override;

 private:
  bool toStandardError_;
  std::function<void()> beforeWrite_;
  bool readerGone_ = false;
};

// A text file (a report, a label track) written through tape::FileStream: "-" is standard
// output; a file waits in batch for the run's end and is never written over notSameAs.
class FileSink : public report::TextSink {
 public:
  FileSink(const std::string& path, const std::vector<tape::FileId>& notSameAs,
           tape::ReplacementBatch* batch);
  void Write(std::string_view text) override;
  void Close();

 private:
  tape::FileStream file_;
};

// "tallowin: warning: " and the line, on standard error.
void Warn(const std::string& line);
// The line as it is, on standard error.
void WriteErrorLine(const std::string& line);
// "tallowin: " and the line, on standard error.
void Complain(const std::string& line);

bool StandardErrorIsTerminal();
bool StandardOutputIsTerminal();

// The file at path, for refusing to write over it; nothing when it does not exist.
std::vector<tape::FileId> FileIdsOf(const std::vector<std::string>& paths);

}  // namespace cli

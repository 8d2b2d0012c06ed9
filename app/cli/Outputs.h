// Every file a command writes, as a list of (kind, path): checked together before any work
// (existing files kept unless forced, two outputs on one file by any name or link, an output
// that is a source, a folder that is missing or not writable, binary data for a terminal),
// written under temporary names, and renamed into place together only when the whole run has
// succeeded. Adding an output is adding an entry.
#pragma once

#include <string>
#include <vector>

#include "ReplacementBatch.h"

namespace cli {

enum class OutputKind { Tape, Recording, Report, Labels, Picture };

struct Output {
  OutputKind kind;
  std::string path;  // "-": standard output
  // The extensions (lower case, no dot) this output can be written as; empty: any. A name
  // without an extension (a device, a pipe) takes the default kind.
  std::vector<std::string> extensions;
  std::string what;  // what it can be, for the refusal: "a tape is .m5 or .cas"
};

class Outputs {
 public:
  explicit Outputs(std::string command) : command_(std::move(command)) {}

  void Add(OutputKind kind, std::string path, std::vector<std::string> extensions = {},
           std::string what = {});

  // Throws UsageError for two outputs on one file (by any name, or by links that lead there,
  // whether or not it exists yet), both on standard output, or a tape, recording or picture
  // on standard output when that is a terminal (without force); tape::Error or
  // tape::FileError for an output that is a source, has a name it cannot be written as,
  // exists (without force), is a folder, lies in a folder that is missing or not writable, or
  // is a link in a loop.
  void Check(const std::vector<std::string>& sources, bool force) const;

  // Where the outputs' temporaries wait for Commit.
  tape::ReplacementBatch* Batch() { return &batch_; }
  // Renames every output into place.
  void Commit() { batch_.Commit(); }

 private:
  std::string command_;
  std::vector<Output> outputs_;
  tape::ReplacementBatch batch_;
};

// "the tape", "the report", ...
const char* OutputName(OutputKind kind);

}  // namespace cli

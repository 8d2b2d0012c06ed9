// Tape images on disk, ".m5" and ".cas" alike: read whole (they are small), written whole or
// block by block.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Errors.h"
#include "FileKind.h"
#include "FileStream.h"
#include "TapeKind.h"

namespace convert {

struct TapeImage {
  TapeKind kind = TapeKind::M5;      // as found: a file starting "SORDM5" is a ".cas"
  std::vector<std::uint8_t> blocks;  // the ".m5" bytes, without any ".cas" header
};

// ReadTape's refusal of a file that KindOfFile calls a recording, which would give blocks of
// noise; a front end may say it in its own words.
class RecordingNotTapeError : public tape::FileError {
 public:
  RecordingNotTapeError(const std::string& path, FileKind kind);
  FileKind kind() const { return kind_; }

 private:
  FileKind kind_;
};

// "-" reads standard input. Throws RecordingNotTapeError for a recording, and tape::FileError
// when it cannot be opened or read or when a name ending ".cas" holds no MAME cassette image.
TapeImage ReadTape(const std::string& path);

// A tape written block by block, so that it is never held whole. The file is created (by
// tape::FileStream::Create: a regular file under a temporary name that Close() renames over the
// destination) only when the first bytes come, or by Close() for a tape without any; a ".cas"
// header goes first. A writer dropped unclosed leaves a regular file as it was (a pipe may have
// had some bytes), and opens nothing at all if no bytes came. Failures throw tape::FileError.
class TapeWriter {
 public:
  // Creating refuses, before anything is truncated, to write over any of notSameAs (a source).
  // "-" writes standard output. With a batch, Close() leaves the renaming to it.
  TapeWriter(std::string path, TapeKind kind, std::vector<tape::FileId> notSameAs = {},
             tape::ReplacementBatch* batch = nullptr);
  // ".m5" bytes, written as they are: the caller leaves out what a ".cas" cannot hold.
  void Write(std::span<const std::uint8_t> bytes);
  void Close();

 private:
  void Open();

  std::string path_;
  TapeKind kind_;
  std::vector<tape::FileId> notSameAs_;
  tape::ReplacementBatch* batch_;
  std::optional<tape::FileStream> file_;
};

// Writes blocks (".m5" bytes) as kind. For a ".cas", blocks that MAME would refuse (not whole,
// checksum wrong, or a type other than "H" and "D") are left out; each one left out adds a
// warning line to warnings. Throws tape::FileError on failure.
void WriteTape(const std::string& path, TapeKind kind, const std::vector<std::uint8_t>& blocks,
               std::vector<std::string>& warnings);
// The same, refusing before anything is truncated to write over any of notSameAs (a source).
void WriteTape(const std::string& path, TapeKind kind, const std::vector<std::uint8_t>& blocks,
               std::vector<std::string>& warnings, const std::vector<tape::FileId>& notSameAs,
               tape::ReplacementBatch* batch = nullptr);

}  // namespace convert

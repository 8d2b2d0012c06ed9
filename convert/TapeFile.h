// Tape images on disk, ".m5" and ".cas" alike: read whole (they are small), written whole.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "FileStream.h"

namespace convert {

enum class TapeKind { M5, Cas };

// By the name: ".cas" (any letter case) is a MAME cassette, anything else ".m5".
TapeKind TapeKindForPath(const std::string& path);

struct TapeImage {
  TapeKind kind = TapeKind::M5;      // as found: a file starting "SORDM5" is a ".cas"
  std::vector<std::uint8_t> blocks;  // the ".m5" bytes, without any ".cas" header
};

// Throws tape::FileError when it cannot be opened or read.
TapeImage ReadTape(const std::string& path);

// Writes blocks (".m5" bytes) as kind. For a ".cas", blocks that MAME would refuse (not whole,
// checksum wrong, or a type other than "H" and "D") are left out; each one left out adds a
// warning line to warnings. Throws tape::FileError on failure.
void WriteTape(const std::string& path, TapeKind kind, const std::vector<std::uint8_t>& blocks,
               std::vector<std::string>& warnings);
// The same, refusing before anything is truncated to write over any of notSameAs (a source).
void WriteTape(const std::string& path, TapeKind kind, const std::vector<std::uint8_t>& blocks,
               std::vector<std::string>& warnings, const std::vector<tape::FileId>& notSameAs);

}  // namespace convert

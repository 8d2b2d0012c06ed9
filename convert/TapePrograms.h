// A tape side split into its programs, the way emulators and software archives keep them: a
// header block and the data blocks that follow it, up to the next header; blocks before the
// first header make a part of their own. Bytes in, programs out: the command line, the window
// and the page name and write them as they like.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "M5Format.h"

namespace convert {

// What the blocks before a side's first header are called.
inline constexpr const char* kBeforeFirstHeader = "before-first-header";

struct TapeProgram {
  // The header's fields; none for the blocks before the first header (or a header block too
  // short to hold its fields, which begins a program all the same).
  std::optional<tape::HeaderFields> header;
  // A name for its file, without extension: FileNameOf the header's program name, or
  // kBeforeFirstHeader; "-2", "-3" ... added where names are alike in any letter case.
  std::string name;
  std::size_t firstBlock = 0;  // of the tape, from 0
  std::size_t blocks = 0;
  std::size_t damaged = 0;          // of them, cut short or with a wrong checksum
  std::vector<std::uint8_t> bytes;  // its blocks, ".m5" bytes
  // The data bytes of its data blocks: what the header's length should say.
  std::size_t dataBytes = 0;
};

// The programs of a tape (".m5" bytes, no ".cas" header), in tape order; none for no blocks.
std::vector<TapeProgram> SplitPrograms(std::span<const std::uint8_t> tape);

}  // namespace convert

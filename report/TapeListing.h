// What a tape image's blocks are, in the words every front end lists them with (info, the
// page): each block judged as the machine would, and a header's fields.
#pragma once

#include <string>

#include "DecodeReport.h"
#include "M5Format.h"

namespace report {

// Good when whole with the right checksum, bad when its checksum is wrong, truncated when cut
// short: a tape image's block in the decoder's words.
decode::BlockStatus TapeBlockStatus(const tape::BlockView& block);

// `file type 0x01, "GAME", load 0x8000, length 0x0200, start 0x8010`: numbers in hex, the name
// made printable.
std::string HeaderText(const tape::HeaderFields& header);

}  // namespace report

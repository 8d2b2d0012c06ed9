#include "LabelTrack.h"

#include <cctype>
#include <cstdio>

#include "M5Format.h"

namespace cli {

std::string LabelTrack(const std::vector<decode::DecodedBlock>& blocks) {
  std::string track;
  for (const decode::DecodedBlock& block : blocks) {
    std::string status = decode::StatusText(block.status);
    if (!block.Ok()) {
      for (char& c : status) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    std::string text =
        "block " + std::to_string(block.index + 1) + " " + tape::TypeText(block.type);
    if (block.header) text += " " + block.header->name;
    text += ": " + status;
    // A name is the tape's bytes: a tab or a line break in it would split the track's line.
    for (char& c : text) {
      if (static_cast<unsigned char>(c) < 0x20) c = ' ';
    }
    char times[64];
    std::snprintf(times, sizeof times, "%.6f\t%.6f\t", block.startSeconds, block.endSeconds);
    track += times + text + "\n";
  }
  return track;
}

}  // namespace cli

#include "TapeContents.h"

#include <cstdio>

#include "CasFormat.h"
#include "M5Format.h"

namespace convert {
namespace {

std::string Seconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f s", seconds);
  return text;
}

}  // namespace

bool InTape(const decode::DecodedBlock& block, TapeKind kind, bool dropBad,
            std::vector<std::string>& warnings) {
  if (dropBad && !block.Ok()) return false;
  if (kind == TapeKind::Cas && (!block.Ok() || !tape::CasCanHold(block.type))) {
    // Counted from 1, as every block list shows them.
    warnings.push_back("Block " + std::to_string(block.index + 1) + " (type " +
                       tape::TypeText(block.type) + ", at " + Seconds(block.startSeconds) +
                       ") left out of the .cas image: " +
                       (block.Ok() ? "its type is neither H nor D"
                                   : std::string("it is ") + decode::StatusText(block.status)));
    return false;
  }
  return true;
}

std::vector<std::uint8_t> TapeBytes(const std::vector<const decode::DecodedBlock*>& blocks,
                                    TapeKind kind, bool dropBad,
                                    std::vector<std::string>& warnings) {
  std::vector<std::uint8_t> bytes;
  for (const decode::DecodedBlock* block : blocks) {
    if (InTape(*block, kind, dropBad, warnings)) {
      bytes.insert(bytes.end(), block->bytes.begin(), block->bytes.end());
    }
  }
  return bytes;
}

}  // namespace convert

/*
 * Picks the decoded blocks a tape will hold and joins their bytes in the order given. A block
 * refused for a ".cas" is noted in leftOut; one that dropBad removes goes unrecorded, since that
 * test comes first.
 */
#include "TapeContents.h"

#include "CasFormat.h"

namespace convert {
namespace {

CasRefusal RefusalOf(decode::BlockStatus status) {
  switch (status) {
    case decode::BlockStatus::Repaired:
      return CasRefusal::Repaired;
    case decode::BlockStatus::Truncated:
      return CasRefusal::Truncated;
    case decode::BlockStatus::Good:
    case decode::BlockStatus::Bad:
      break;
  }
  return CasRefusal::Bad;
}

}  // namespace

bool InTape(const decode::DecodedBlock& block, TapeKind kind, bool dropBad,
            std::vector<LeftOutBlock>& leftOut) {
  if (dropBad && !block.Ok()) return false;
  if (kind == TapeKind::Cas && (!block.Ok() || !tape::CasCanHold(block.type))) {
    // Status outranks type: a truncated block of a foreign type is listed as Truncated, so
    // ForeignType means the block was otherwise Ok().
    leftOut.push_back({block.index, block.type, block.startSeconds,
                       block.Ok() ? CasRefusal::ForeignType : RefusalOf(block.status)});
    return false;
  }
  return true;
}

std::vector<std::uint8_t> TapeBytes(const std::vector<const decode::DecodedBlock*>& blocks,
                                    TapeKind kind, bool dropBad,
                                    std::vector<LeftOutBlock>& leftOut) {
  // Entries are added to leftOut without clearing it, so those already there stay.
  std::vector<std::uint8_t> bytes;
  for (const decode::DecodedBlock* block : blocks) {
    if (InTape(*block, kind, dropBad, leftOut)) {
      bytes.insert(bytes.end(), block->bytes.begin(), block->bytes.end());
    }
  }
  return bytes;
}

}  // namespace convert

/*
 * Moves what the decoder has settled into the outcome, so repeated calls during a decode add up to
 * the whole result while the decoder hands over its finished blocks.
 */
#include "DecodeOutcome.h"

#include <utility>

namespace convert {

void TakeSettled(decode::RecordingDecoder& decoder, DecodeOutcome& outcome, KeepBlocks keep,
                 const std::function<void(const decode::DecodedBlock&)>& settled) {
  for (decode::DecodedBlock& block : decoder.TakeBlocks()) {
    // Must come before the bytes are dropped or the block is moved away, as the callback may need
    // them.
    if (settled) settled(block);
    ++outcome.found;
    switch (block.status) {
      case decode::BlockStatus::Good:
        ++outcome.good;
        break;
      case decode::BlockStatus::Repaired:
        ++outcome.repaired;
        break;
      case decode::BlockStatus::Bad:
        ++outcome.bad;
        break;
      case decode::BlockStatus::Truncated:
        ++outcome.truncated;
        break;
    }
    if (keep == KeepBlocks::Count) continue;
    // Swapping with an empty vector releases the memory, which clear() would keep allocated.
    if (keep == KeepBlocks::AllButBytes) std::vector<std::uint8_t>().swap(block.bytes);
    outcome.blocks.push_back(std::move(block));
  }
  for (const decode::UnreadStretch& stretch : decoder.TakeUnread())
    outcome.unread.push_back(stretch);
}

}  // namespace convert

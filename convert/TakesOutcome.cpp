#include "TakesOutcome.h"

#include <utility>

namespace convert {

std::vector<TakeUnread> UnreadByAll(const std::vector<DecodeOutcome>& takes,
                                    const decode::MergedTape& merged) {
  std::vector<TakeUnread> unread;
  for (std::size_t t = 0; t < takes.size(); ++t) {
    // For each of this take's blocks, its place in the merged tape.
    std::vector<std::size_t> place;
    for (std::size_t m = 0; m < merged.blocks.size(); ++m)
      if (merged.blocks[m].inTake[t]) place.push_back(m);
    const std::vector<decode::DecodedBlock>& own = takes[t].blocks;
    for (const decode::UnreadStretch& u : takes[t].unread) {
      // The merged blocks after this take's last block before the stretch, and before its
      // first block after it.
      std::size_t before = 0;  // this take's blocks that begin before the stretch
      while (before < own.size() && own[before].startSample < u.startSample) ++before;
      const std::size_t from = before > 0 && before - 1 < place.size() ? place[before - 1] + 1 : 0;
      const std::size_t to = before < place.size() ? place[before] : merged.blocks.size();
      bool accounted = false;
      for (std::size_t m = from; m < to && !accounted; ++m) accounted = !merged.blocks[m].inTake[t];
      if (!accounted) unread.push_back({t, u});
    }
  }
  return unread;
}

TakesOutcome MergeTakeOutcomes(std::vector<DecodeOutcome> takes,
                               const std::vector<std::string>& names) {
  std::vector<std::vector<decode::DecodedBlock>> blocks;
  for (const DecodeOutcome& take : takes) blocks.push_back(take.blocks);
  TakesOutcome outcome;
  outcome.merged = decode::MergeTakes(blocks, names);
  outcome.takes = std::move(takes);
  outcome.unread = UnreadByAll(outcome.takes, outcome.merged);
  return outcome;
}

}  // namespace convert

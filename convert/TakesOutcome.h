// Several takes of one tape merged, as plain data: what the reports and the web page need of
// them, with no files and no audio library.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "DecodeOutcome.h"
#include "TakeMerge.h"

namespace convert {

// A stretch of tape signal in one take (counting from 0) that no block of any take accounts for.
struct TakeUnread {
  std::size_t take = 0;
  decode::UnreadStretch stretch;
};

struct TakesOutcome {
  std::vector<DecodeOutcome> takes;  // each take as decoded alone, in the order given
  decode::MergedTape merged;
  // Of the takes' unread stretches, those that no take's block accounts for: the merged tape
  // lacks what was there.
  std::vector<TakeUnread> unread;
  std::vector<LeftOutBlock> leftOut;  // of the merged tape written
};

// The stretches of each take that no take's block accounts for. A take's block is the merged
// block that lists it, in order; a stretch between two of a take's blocks is accounted for when
// another take read a block there that this one has not.
std::vector<TakeUnread> UnreadByAll(const std::vector<DecodeOutcome>& takes,
                                    const decode::MergedTape& merged);

// The takes, each as decoded alone and named in messages by names (one each), merged block by
// block, with the stretches no take read. Takes that share nothing throw
// decode::TakesDoNotMatch naming the take.
TakesOutcome MergeTakeOutcomes(std::vector<DecodeOutcome> takes,
                               const std::vector<std::string>& names);

}  // namespace convert

// Several takes (recordings) of one tape, each decoded once, merged block by block into one
// tape image.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "DecodeRecording.h"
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
  std::vector<std::string> warnings;
};

// The stretches of each take that no take's block accounts for. A take's block is the merged
// block that lists it, in order; a stretch between two of a take's blocks is accounted for when
// another take read a block there that this one has not.
std::vector<TakeUnread> UnreadByAll(const std::vector<DecodeOutcome>& takes,
                                    const decode::MergedTape& merged);

// Decodes every recording of requests (their tape and keep fields are ignored: each take keeps
// its blocks whole, which the merge needs; settled hears of each take's blocks) and writes the
// merged tape to tape. Takes that share nothing with the others throw tape::Error naming the take;
// no block found in any take throws as for one recording. The first request's batch, if any, takes
// the tape.
TakesOutcome DecodeTakes(const std::vector<DecodeRequest>& requests, const std::string& tape,
                         bool dropBad);

}  // namespace convert

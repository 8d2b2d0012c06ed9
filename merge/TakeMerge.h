// Merging several takes of one tape: the blocks of each take, aligned in tape order as a diff
// aligns lines, and for each block the reading to keep. Pure: blocks in, blocks out.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "DecodeReport.h"
#include "Errors.h"

namespace decode {

struct MergedBlock {
  DecodedBlock block;  // the reading kept (index renumbered in merged order)
  // The take that supplied it, counting from 0; nothing when the bytes came from a vote.
  std::optional<std::size_t> take;
  // Its status in each take, nothing where that take missed it entirely.
  std::vector<std::optional<BlockStatus>> inTake;
};

struct MergedTape {
  std::vector<MergedBlock> blocks;
  std::vector<std::size_t> goodPerTake;
};

// Some take is not of the same tape as the others. what() is the user's line naming it.
class TakesDoNotMatch : public tape::Error {
 public:
  TakesDoNotMatch(std::size_t take, const std::string& name);
  std::size_t take() const { return take_; }  // counting from 0

 private:
  std::size_t take_;
};

// Throws TakesDoNotMatch when some take shares no good block and no header name with any
// other; of two takes, the second is named.
MergedTape MergeTakes(const std::vector<std::vector<DecodedBlock>>& takes);

// The same, naming the takes in a failure by names (one for each take) rather than "take N".
MergedTape MergeTakes(const std::vector<std::vector<DecodedBlock>>& takes,
                      const std::vector<std::string>& names);

}  // namespace decode

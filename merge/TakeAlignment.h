// The alignment of several takes' blocks in tape order, as a diff aligns lines: each take in
// turn is aligned against the blocks placed so far, and what it alone holds is slotted in where
// its timing puts it.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "DecodeReport.h"

namespace decode {

// One block of the tape: the index of its reading in each take, nothing where a take has none.
struct AlignedBlock {
  std::vector<std::optional<std::size_t>> reading;
};

// How far two readings can be the same block of the tape.
enum class Kinship {
  None,    // both good and different: never the same block
  Placed,  // one is damaged and they disagree in type, length or name: only timing can tell
  Alike,   // one is damaged, and type, length and name (for a header) agree where both read them
  Same,    // both good, byte for byte alike
};
Kinship KinshipOf(const DecodedBlock& a, const DecodedBlock& b);

// Aligns the takes in the order given: the result depends on that order only in ties, so a
// caller that wants the same tape for any order of the user's takes passes them in an order of
// its own.
std::vector<AlignedBlock> AlignTakes(const std::vector<const std::vector<DecodedBlock>*>& takes);

}  // namespace decode

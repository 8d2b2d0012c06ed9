// The readings of one block, from every candidate stream and polarity, made into the one block
// the report lists: the best reading, or, when no reading is good, bytes voted across the
// readings and then at most one unclear bit flipped, reported as repaired with the bits changed.
// A bit that the signal gave clearly is never changed, so a block whose checksum was wrong on
// the tape stays bad with its bytes as they were written.
#pragma once

#include <vector>

#include "CandidateBlock.h"

namespace decode {

// Below this confidence a bit is unclear, and a repair may change it.
inline constexpr float kClearBit = 0.5f;

// readings: at least one, all of the same block. best, when given, gets the index of the reading
// the block was made from.
DecodedBlock ChooseReading(const std::vector<CandidateBlock>& readings,
                           std::size_t* best = nullptr);

}  // namespace decode

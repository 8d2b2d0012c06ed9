// The readings of one block, from every candidate stream and polarity, made into the one block
// the report lists: the best reading, or, when no reading is good, bytes voted across the
// readings and then at most one unclear bit flipped, reported as repaired with the bits changed.
// A bit that the signal gave clearly is never changed, so a block whose checksum was wrong on
// the tape stays bad with its bytes as they were written.
#pragma once

#include <cstdint>
#include <vector>

#include "readings/CandidateBlock.h"

namespace decode {

// Below this confidence a bit is unclear, and a repair may change it.
inline constexpr float kClearBit = 0.5f;

// Below this confidence a bit may have been misread either way.
inline constexpr float kDoubtfulBit = 0.15f;

// Whether two doubtful bits of a block whose checksum holds could both have been misread with
// it still holding: a bit of the data and one of the checksum, or two of the data, that move
// the sum by as much either way. confidence: one per bit of bytes.
bool ChecksumMayHide(const std::vector<std::uint8_t>& bytes, const std::vector<float>& confidence);

// readings: at least one, all of the same block. best, when given, gets the index of the reading
// the block was made from.
DecodedBlock ChooseReading(const std::vector<CandidateBlock>& readings,
                           std::size_t* best = nullptr);

}  // namespace decode

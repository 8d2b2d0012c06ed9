// A block that no stream read good, read once more through a filter fitted to it (Equalizer):
// the stream that read it best, taken from the history, filtered by the taps that make it most
// like the wave its readings say was recorded, and read again; a better reading fits better
// taps, so this goes round a few times while it gains frames.
#pragma once

#include <vector>

#include "feed/FrameHistory.h"
#include "readings/CandidateBlock.h"
#include "readings/ReadAgainSpan.h"
#include "streams/CandidateStream.h"

namespace decode {

// Readings of the block that best read, from what history holds over span; setup is that of the
// decoder's streams (its step and channels). Each reading is marked as read by best's stream.
std::vector<CandidateBlock> ReadEqualized(const FrameHistory& history, const StreamSetup& setup,
                                          const CandidateBlock& best, const ReadAgainSpan& span);
// ... and from a stream already taken: its values from reduced frame from on.
std::vector<CandidateBlock> ReadEqualized(std::vector<float> stream, std::uint64_t from,
                                          const StreamSetup& setup, const CandidateBlock& best);

}  // namespace decode

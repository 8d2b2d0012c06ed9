// A block no stream read good, read once more from the stream that read it best, in a narrower
// band: hum and hiss that moved its edges are weaker there.
#pragma once

#include <vector>

#include "feed/FrameHistory.h"
#include "readings/CandidateBlock.h"
#include "streams/CandidateStream.h"

namespace decode {

// Adds to readings (all of one block, at least one) what a stream in the narrow band reads of
// that block, in best's channel, from what history holds from a little before their leaders;
// nothing where the history no longer holds them. setup is that of the decoder's streams.
void ReadNarrow(const FrameHistory& history, const StreamSetup& setup,
                std::vector<CandidateBlock>& readings, const CandidateBlock& best);

}  // namespace decode

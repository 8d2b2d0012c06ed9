// One candidate stream's values (a channel, the mix or the difference), taken from what the
// history holds, for a block read once more in a way the live streams do not read.
#pragma once

#include <cstdint>
#include <vector>

#include "DecodeReport.h"
#include "feed/FrameHistory.h"

namespace decode {

// The stream's values from reduced frame from to to, both within what history holds; width is
// the channels in a frame.
std::vector<float> StreamFromHistory(const FrameHistory& history, std::size_t width,
                                     const ChannelUsed& channel, std::uint64_t from,
                                     std::uint64_t to);

}  // namespace decode

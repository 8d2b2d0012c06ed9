// An Audacity label track of a recording's blocks: a line per block with its start, its end and
// a text, so that a user can open the recording and jump to the block that failed.
#pragma once

#include <string>
#include <vector>

#include "DecodeReport.h"

namespace cli {

// "0.100000\t0.512000\tblock 1 H GAME: good", one per block; a block that is not good has its
// status in capitals ("block 2 D: BAD") so that it stands out on the track.
std::string LabelTrack(const std::vector<decode::DecodedBlock>& blocks);

}  // namespace cli

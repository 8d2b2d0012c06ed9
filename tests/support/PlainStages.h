// The rules of the first two stages of "wave to m5" read plainly, one sample or one bit at a
// time, for comparison with the engine's fast stages.
#pragma once

#include <span>

#include "TestFiles.h"

namespace testing_support {

// Stage 1: an edge where a sample enters the wanted sign (negative, or not negative when
// inverted); its distance from the previous edge (the first from sample 0) gives a 1 under
// 23 samples, a 0 under 40 and no bit from 40 on; bits packed first bit highest, the last
// byte filled with zeros. A trailing odd byte is no sample.
Bytes PlainBits(std::span<const std::uint8_t> recording, bool inverted);

// Stage 2: a 1 then a 0 open a frame, whose eight data bits follow least significant first;
// the previous bit carries through the data bits; an unfinished frame is dropped.
Bytes PlainFrames(std::span<const std::uint8_t> bitFile);

}  // namespace testing_support

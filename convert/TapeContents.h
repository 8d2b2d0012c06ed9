// Which decoded blocks a tape image holds, and their bytes: the rule every tape written from a
// recording follows, the web page's downloads included.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "DecodeReport.h"
#include "TapeKind.h"

namespace convert {

// Whether block goes into a tape of kind: not when dropBad and it is not good, nor into a
// ".cas" when MAME would refuse it, which adds a line to warnings naming it.
bool InTape(const decode::DecodedBlock& block, TapeKind kind, bool dropBad,
            std::vector<std::string>& warnings);

// The ".m5" bytes of the blocks InTape keeps, one after the other.
std::vector<std::uint8_t> TapeBytes(const std::vector<const decode::DecodedBlock*>& blocks,
                                    TapeKind kind, bool dropBad,
                                    std::vector<std::string>& warnings);

}  // namespace convert

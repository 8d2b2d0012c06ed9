// Which decoded blocks a tape holds, and their bytes: the rule every tape written from a
// recording follows, the web page's downloads included; and what a ".cas" leaves out, as data
// that each front end words in its own medium.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "DecodeReport.h"
#include "TapeKind.h"

namespace convert {

// Why MAME would refuse a block, so that a ".cas" leaves it out.
enum class CasRefusal { Repaired, Bad, Truncated, ForeignType };

struct LeftOutBlock {
  std::size_t index = 0;  // from 0, in the tape's order
  std::uint8_t type = 0;
  std::optional<double> startSeconds;  // where a recording has it; none for a tape image's
  CasRefusal why = CasRefusal::Bad;
  bool operator==(const LeftOutBlock&) const = default;
};

// Whether block goes into a tape of kind: not when dropBad and it is not good, nor into a
// ".cas" when MAME would refuse it, which adds it to leftOut.
bool InTape(const decode::DecodedBlock& block, TapeKind kind, bool dropBad,
            std::vector<LeftOutBlock>& leftOut);

// The ".m5" bytes of the blocks InTape keeps, one after the other.
std::vector<std::uint8_t> TapeBytes(const std::vector<const decode::DecodedBlock*>& blocks,
                                    TapeKind kind, bool dropBad,
                                    std::vector<LeftOutBlock>& leftOut);

}  // namespace convert

// Recordings of the tape-channel model decoded by the tolerant decoder and scored block by
// block against the tape they were made of: blocks read good, and false goods (a block reported
// good whose bytes are no block of the tape), which must never happen.
#pragma once

#include <cstddef>
#include <vector>

#include "DecodeReport.h"
#include "TapeChannel.h"

namespace testing_support {

struct ChannelScore {
  std::size_t blocks = 0;     // on the tape
  std::size_t good = 0;       // of them, read good
  std::size_t found = 0;      // blocks the decoder listed
  std::size_t falseGood = 0;  // listed good, but no block of the tape
  ChannelScore& operator+=(const ChannelScore& o) {
    blocks += o.blocks;
    good += o.good;
    found += o.found;
    falseGood += o.falseGood;
    return *this;
  }
};

ChannelScore Score(const Bytes& tape, const std::vector<decode::DecodedBlock>& decoded);

// Decodes the recording as the tolerant decoder is fed by a caller, in chunks of frames.
std::vector<decode::DecodedBlock> DecodeChannelRecording(const ChannelRecording& recording);

// The tape of seed through the chain at strength, decoded and scored.
ChannelScore ScoreSeed(std::uint64_t seed, Strength strength,
                       const std::string& castool = "castool");

}  // namespace testing_support

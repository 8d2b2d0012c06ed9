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
  // Not read good, in a recording whose report says nothing is amiss (every block listed good,
  // no stretch unread): lost without a word, which must never happen.
  std::size_t silent = 0;
  ChannelScore& operator+=(const ChannelScore& o) {
    blocks += o.blocks;
    good += o.good;
    found += o.found;
    falseGood += o.falseGood;
    silent += o.silent;
    return *this;
  }
};

// What the decoder made of a recording: its blocks, and the stretches it left unread.
struct ChannelDecoding {
  std::vector<decode::DecodedBlock> blocks;
  std::vector<decode::UnreadStretch> unread;
};

ChannelScore Score(const Bytes& tape, const ChannelDecoding& decoded);

// Decodes the recording as the tolerant decoder is fed by a caller, in chunks of frames.
ChannelDecoding DecodeChannelRecording(const ChannelRecording& recording);

// The tape of seed through the chain at strength, decoded and scored.
ChannelScore ScoreSeed(std::uint64_t seed, Strength strength,
                       const std::string& castool = "castool");

}  // namespace testing_support

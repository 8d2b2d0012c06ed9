// One reading of one block from one candidate stream and polarity, before the readings of the
// same block are compared: the block as read, and how sure of each bit the reading was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "DecodeReport.h"

namespace decode {

// Readings of one block: their leaders overlap, give or take this many seconds.
inline constexpr double kSameLeaderSeconds = 0.005;

// One byte frame as a reading timed it: where its first cycle began and its last ended, in
// samples of the recording, and the byte it was read as.
struct FrameTiming {
  double start = 0;
  double end = 0;
  std::uint8_t value = 0;
};

// What a reading is: a block, or only a long leader whose first frames could not be read, which
// says a block was there that another way of reading may find.
enum class ReadingKind { Block, LeaderOnly };

struct CandidateBlock {
  ReadingKind kind = ReadingKind::Block;
  DecodedBlock block;
  // One per bit of block.bytes, byte by byte, least significant first; 0 where nothing was read.
  std::vector<float> confidence;
  double leaderStart = 0;  // samples
  double dataStart = 0;    // where the first byte frame begins
  bool framedClean = false;
  // Good by its checksum, but two of its unclear bits could both have been misread with the sum
  // still holding: good only where another reading gave the same bytes.
  bool checksumInDoubt = false;
  bool quick = false;      // read by the stream followed alone, at its lower rate
  std::size_t stream = 0;  // which of the decoder's candidate streams read it
  bool narrow = false;     // read in a narrow band, whose phase makes its polarity less sure
  // Every frame read cleanly, in the order read: what the signal of the block looked like.
  std::vector<FrameTiming> frames;
};

}  // namespace decode

// What the tolerant decoder found, as data: the decoder never prints. One DecodedBlock for
// every block whose leader and first frames were found, good or not, in tape order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "M5Format.h"

namespace decode {

enum class BlockStatus {
  Good,       // read whole, every frame cleanly framed, checksum matches the bytes as written
  Repaired,   // a repair changed bits the signal did not clearly give; see repairs
  Bad,        // read to its end, but damaged: checksum or framing fails, or bytes unknown
  Truncated,  // the signal ended or broke off before the block's end: its last bytes unknown
};

// Which stream a block was read from.
enum class ChannelKind { Single, Mix, Difference };
struct ChannelUsed {
  ChannelKind kind = ChannelKind::Single;
  int index = 0;  // for Single: 0 is the first (left) channel
  bool operator==(const ChannelUsed&) const = default;
};

// Normal: as Tallowin writes it, every cycle begins with its low half.
enum class Polarity { Normal, Inverted };

// How the decoder came to the reading a block was made of: the steps it takes, the cheapest
// first, each only where those before it read no good block.
enum class ReadStep {
  Followed,     // the stream followed alone, at its lower rate
  First,        // the streams reading the recording at the full rate
  Tilted,       // ... one of them with its treble tilted, for a head that weakens the short tone
  NarrowBand,   // the block read again in a narrower band
  Equalized,    // ... through a filter fitted to it
  Compensated,  // ... through phase compensators
  Leader,       // a leader no stream read a block after, read again through phase compensators
  Takes,        // no take read it good: its bytes voted across the takes' readings
};

// A bit a repair changed: byte offset within the block (0 is the type byte) and bit 0 to 7.
struct RepairedBit {
  std::size_t byte = 0;
  int bit = 0;
};

// Byte positions within a block, both ends included; 0 is the type byte.
struct ByteRange {
  std::size_t first = 0;
  std::size_t last = 0;
};

// A stretch of tape signal that no block accounts for (not a leader before a block, nor a
// trailing cycle): the user should know that something there was not read.
struct UnreadStretch {
  std::uint64_t startSample = 0;
  std::uint64_t endSample = 0;
  double startSeconds = 0;
  double endSeconds = 0;
};

struct DecodedBlock {
  std::size_t index = 0;  // 0-based, in tape order
  // BlockSize(bytes[1]) bytes, type byte first: as read, missing bytes as zeros.
  std::vector<std::uint8_t> bytes;
  std::uint8_t type = 0;
  std::size_t length = 0;  // data bytes, 1 to 256
  std::uint8_t storedChecksum = 0;
  std::uint8_t computedChecksum = 0;
  BlockStatus status = BlockStatus::Bad;
  std::size_t bytesRead = 0;  // of the block's BlockSize bytes, all but the unknown ones
  // Bytes whose frames were lost and that stand in bytes as zeros; they take no part in a vote.
  std::vector<ByteRange> unknownBytes;
  std::vector<RepairedBit> repairs;
  // Where its leader begins and where its last cycle ends.
  std::uint64_t startSample = 0;
  std::uint64_t endSample = 0;
  double startSeconds = 0;
  double endSeconds = 0;
  ChannelUsed channel;
  Polarity polarity = Polarity::Normal;
  std::size_t leaderCycles = 0;
  double speedPercent = 100;                 // of nominal, over the block
  double speedWanderPercent = 0;             // peak to peak, over the block
  double peakDbfs = 0;                       // peak level of the stream it was read from
  double minConfidence = 0;                  // lowest cycle confidence, 0 to 1
  std::optional<tape::HeaderFields> header;  // for an "H" block of 16 data bytes or more
  ReadStep readBy = ReadStep::First;

  bool Ok() const { return status == BlockStatus::Good; }
};

// The words the reports use: "good", "repaired", "bad", "truncated".
const char* StatusText(BlockStatus status);
// "left", "right", "mix", "diff", or the channel counted from 1 ("3").
std::string ChannelText(const ChannelUsed& channel);
// "normal" or "inverted".
const char* PolarityText(Polarity polarity);
// "followed", "first", "tilted", "narrow", "equalized", "compensated", "leader", "takes".
const char* ReadStepText(ReadStep step);

}  // namespace decode

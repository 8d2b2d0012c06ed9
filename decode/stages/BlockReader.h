// Blocks from the edges of one candidate stream, read with one polarity: whole cycles measured
// from one edge direction to the next edge of the same direction (a tape head makes the halves
// of a cycle unequal, but keeps the whole cycle's length), the short-cycle period calibrated on
// each leader and then tracked cycle by cycle, byte frames, and blocks.
//
// A response whose phase differs between the two tones moves the edges of long cycles against
// those of short ones, so the cycle before each change of tone comes out longer or shorter by
// the same amount, a bias. Each cycle is therefore judged once the next one is known, against
// lengths that allow for the bias, which is learnt from every frame's start (always a short
// before a long) and tracked over the block.
//
// A reading becomes a candidate only once a leader of kMinLeader consistent cycles and the first
// kFirstFrames frames (type, length and the first data) were found cleanly framed, every cycle
// of them clear: that is what keeps noise, music and silence from ever giving a block. A block
// whose first frames are damaged is a candidate only after a long leader, and once its frames,
// found again, have run cleanly for a while at the leader's speed.
//
// Where frames are lost (a dropout, a burst, a broken frame) the reader hunts for the frames
// again: several frame starts ten cycles apart. The bytes the gap held are counted by its length
// at the tracked speed, left as zeros and listed as unknown, so that the bytes after it stand at
// their places; a block that lost frames ends where its frames stop, and the bytes read since the
// last gap are moved to end at the block's end when the count by time missed it by a little.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "readings/CandidateBlock.h"
#include "stages/EdgeDetector.h"

namespace decode {

class BlockReader {
 public:
  static constexpr int kMinLeader = 32;
  static constexpr std::size_t kFirstFrames = 4;

  // Candidates are appended to out, in the order they end.
  BlockReader(double sampleRate, Polarity polarity, ChannelUsed channel,
              std::vector<CandidateBlock>* out);

  // Every edge of the stream, both directions, in order.
  void OnEdge(const Edge& edge);
  // No edge came up to sample now: ends what a later edge would end just the same, so that the
  // readings do not wait on silence.
  void Idle(double now);
  // The input ended at sample now; a block that reaches the very end still decodes.
  void Finish(double now);
  // No candidate this reader gives later can begin before this sample.
  double EarliestOpen() const;
  // Looking for a leader: no block is being read.
  bool Searching() const { return state_ == State::Search; }
  // What its readings say they were read from.
  void SetChannel(ChannelUsed channel) { channel_ = channel; }
  // Where the earliest leader begins that this reader gave up on, without a block coming of it,
  // at least minAge samples ago. Each is told once.
  std::optional<double> TakeMissed(double minAge);

 private:
  enum class State { Search, Leader, Frame, Trailer };
  enum class Expect { Start, Sync, Data };

  // A cycle judged: a 1 (short) or a 0 (long), how sure, whether too long for either, and where
  // it began and ended.
  struct BitRead {
    bool one = false;
    float confidence = 0;
    bool broken = false;
    double start = 0;
    double end = 0;
  };

  // Looking for a leader: a run of consistent cycles.
  struct SearchState {
    int run = 0;
    double runMean = 0;
    double runStart = 0;
    int glitches = 0;
  };

  // Frames lost: the bits since, until frames are found again.
  struct Hunt {
    double lostAt = 0;     // where the last byte read ended
    double signalEnd = 0;  // where the last cycle judged before the loss ended
    std::vector<BitRead> bits;
    int shortRun = 0;  // short cycles in a row: the next block's leader, once long enough
    // The bits of the block's last frames, if they came back too few to be found again.
    std::optional<std::vector<BitRead>> tail;
  };

  // One block, from its leader to its end.
  struct BlockState {
    double period = 0;  // tracked short-cycle period
    double leaderStart = 0;
    double dataStart = 0;
    int leaderCycles = 0;
    int glitches = 0;
    double lastLeaderRatio = 1;
    Expect expect = Expect::Data;
    int bit = 0;
    unsigned byte = 0;
    float byteConfidence[8] = {};
    std::vector<BitRead> frameBits;  // of the frame being read
    bool frameClean = true;
    bool framesClean = true;
    std::size_t size = 0;  // from the length byte; 0 until it is known
    std::size_t at = 0;    // where the next byte goes
    std::size_t read = 0;  // bytes the signal gave
    std::vector<std::uint8_t> bytes;
    std::vector<float> confidence;  // 8 per byte
    std::vector<ByteRange> unknown;
    std::vector<FrameTiming> timings;  // of the frames read cleanly
    std::optional<Hunt> hunt;
    // Since frames were last found again: where, how many clean frames in a row.
    std::size_t segmentStart = 0;
    std::size_t cleanRun = 0;
    std::size_t varied = 0;  // of them, the bytes other than 0xFF
    bool listed = false;
    bool broke = false;  // a cycle too long for any frame: a dropout  // the first frames, or the
                         // frames found again, say this is a block
    double lastByteEnd = 0;
    double lastDecided = 0;  // where the cycle judged last ended
    // The cycle waiting for the next before it is judged, and where it ended.
    bool holding = false;
    double heldLength = 0;
    double heldEnd = 0;
    bool heldFragmented = false;
    double bias = 0;  // in short periods: positive lengthens a short before a long
    // Speed over the block: nominal cycles and the samples they took, and the extremes of a
    // period smoothed over some 32 cycles, which hides the jitter of single edges.
    double units = 0;
    double lengths = 0;
    double smooth = 0;
    int smoothed = 0;
    double periodMin = 0;
    double periodMax = 0;
    float minConfidence = 1;
  };

  void Cycle(double at);
  void SearchCycle(double length);
  void LeaderCycle(double length, double at);
  void FrameCycle(double length, double at);
  // broke: the signal broke off, rather than wandering from the leader's tone.
  void GiveUpLeader(bool broke);
  // The frames begin at dataStart, after the leader.
  void BeginFrames(double dataStart);
  // Judges the held cycle, knowing the next one is long (1), short (0) or unknown (-1).
  void Decide(int next);
  void Flush() {
    if (block_.holding) Decide(-1);
  }
  void Bit(const BitRead& bit);
  void FrameBit(const BitRead& bit);
  void HuntBit(const BitRead& bit);
  // The frames went wrong or stopped: the block ends here, or is hunted for.
  void Damage();
  void EndHunt();
  void NoteTail();
  bool HuntExpired(double now) const;
  // Frames found again at the first bit held: the gap's bytes are counted, the bits read on.
  void Resume();
  // The bytes since the last gap moved to end at the block's end, when they nearly do.
  bool AlignEnd();
  void AddUnknown(std::size_t first, std::size_t last);
  // Whether the frames of bytes make a pattern of cycles that repeats every frame or sooner.
  static bool Repeats(std::span<const std::uint8_t> bytes);
  void ByteDone();
  void StartSearch();
  // No block comes of the leader: told as a leader alone if it was long.
  void GiveUp();
  void Emit(double end, bool whole);
  // Cut short where the last byte read ended.
  void Truncate();

  double rate_;
  double nominal_;  // short-cycle period at nominal speed, in samples
  Polarity polarity_;
  ChannelUsed channel_;
  std::vector<CandidateBlock>* out_;

  State state_ = State::Search;
  double cycleStart_ = 0;
  // The latest time Idle was told of: how far the input has gone past the last edge.
  double lastNow_ = 0;
  double lastOpposite_ = 0;
  // A leader given up on (its start, and where) that no block has come of since.
  std::optional<double> missed_;
  double missedAt_ = 0;
  bool seenOwn_ = false;
  bool finishing_ = false;  // the input has ended
  int fragments_ = 0;       // edges passed over inside the current cycle
  float peak_ = 0;          // since the run that began the leader

  SearchState search_;
  BlockState block_;
};

}  // namespace decode

// Blocks from the edges of one candidate stream, read with one polarity: whole cycles measured
// from one edge direction to the next edge of the same direction (a tape head makes the halves
// of a cycle unequal, but keeps the whole cycle's length), the short-cycle period calibrated on
// each leader and then tracked cycle by cycle, byte frames with resynchronisation, and blocks.
//
// A response whose phase differs between the two tones moves the edges of long cycles against
// those of short ones, so the cycle before each change of tone comes out longer or shorter by
// the same amount, a bias. Each cycle is therefore judged once the next one is known, against
// lengths that allow for the bias, which is learnt from every frame's start (always a short
// before a long) and tracked over the block.
//
// A reading becomes a candidate only once a leader of kMinLeader consistent cycles and the first
// kFirstFrames frames (type, length and the first data) were found cleanly framed, every cycle
// of them clear: that is what keeps noise, music and silence from ever giving a block, while a
// block damaged later is still listed.
#pragma once

#include <cstdint>
#include <vector>

#include "CandidateBlock.h"
#include "EdgeDetector.h"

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
  // at least minAge samples ago; -1 if none. Each is told once.
  double TakeMissed(double minAge);

 private:
  enum class State { Search, Leader, Frame, Trailer };
  enum class Expect { Start, Sync, Data };

  void Cycle(double at);
  void SearchCycle(double length);
  void LeaderCycle(double length, double at);
  void FrameCycle(double length, double at);
  // Judges the held cycle, knowing the next one is long (1), short (0) or unknown (-1).
  void Decide(int next);
  void Flush() {
    if (holding_) Decide(-1);
  }
  void Bit(bool one, float confidence, bool broken);
  bool Listed() const;
  void ByteDone();
  void StartSearch();
  void Emit(double end, bool whole);
  // Cut short where the last whole cycle ended.
  void Truncate() { Emit(cycleStart_, false); }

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
  double missed_ = -1;
  double missedAt_ = 0;
  bool seenOwn_ = false;
  int fragments_ = 0;  // edges passed over inside the current cycle

  // Search: a run of consistent cycles.
  int run_ = 0;
  double runMean_ = 0;
  double runStart_ = 0;
  int glitches_ = 0;
  float peak_ = 0;

  // Leader and frames.
  double period_ = 0;  // tracked short-cycle period
  double leaderStart_ = 0;
  double dataStart_ = 0;
  int leaderCycles_ = 0;
  Expect expect_ = Expect::Data;
  int bit_ = 0;
  unsigned byte_ = 0;
  bool frameClean_ = true;
  bool framesClean_ = true;
  int skipped_ = 0;
  std::size_t size_ = 0;
  std::vector<std::uint8_t> bytes_;
  std::vector<float> confidence_;
  float byteConfidence_[8] = {};
  double lastByteEnd_ = 0;
  // The cycle waiting for the next before it is judged, and where it ended.
  bool holding_ = false;
  double heldLength_ = 0;
  double heldEnd_ = 0;
  bool heldFragmented_ = false;
  double decidedEnd_ = 0;  // where the cycle judged last ended
  double bias_ = 0;        // in short periods: positive lengthens a short before a long
  double lastLeaderRatio_ = 1;
  // Speed over the block: nominal cycles and the samples they took, and the extremes of a
  // period smoothed over some 32 cycles, which hides the jitter of single edges.
  double units_ = 0;
  double lengths_ = 0;
  double smooth_ = 0;
  int smoothed_ = 0;
  double periodMin_ = 0;
  double periodMax_ = 0;
  float minConfidence_ = 1;
};

}  // namespace decode

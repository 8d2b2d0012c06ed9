// The readings of each block, from every stream and polarity, meet here and are made into the
// one block the report lists once no stream can still be reading it. A block no reading gave
// good is read again, step by step, while every stream runs (a stream followed alone would
// read it again at the full rate first): in a narrower band, through a filter fitted to it,
// through phase compensators. Each step's readings join the vote.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <vector>

#include "DecodeReport.h"
#include "feed/FrameHistory.h"
#include "maps/UnreadStretches.h"
#include "readings/CandidateBlock.h"
#include "settle/MissedLeaders.h"
#include "settle/TapeSoFar.h"
#include "streams/CandidateStream.h"

namespace decode {

// The steps a block no reading gave good is read again by, in this order.
inline constexpr std::array kReadAgainSteps = {ReadStep::NarrowBand, ReadStep::Equalized,
                                               ReadStep::Compensated};

// What the settler asks of the decoder around it, which holds the streams.
class SettleHost {
 public:
  virtual ~SettleHost() = default;
  // Whether every stream runs: only then is a block read again.
  virtual bool AllStreamsRun() const = 0;
  // Whether the stream of reading began to read within its leader.
  virtual bool LeaderCut(const CandidateBlock& reading) const = 0;
  // Whether a block read good by stream makes it the one followed alone; and following it,
  // from the end of the blocks settled. Readings that begin where it reads again are dropped.
  virtual bool MayFollow(std::size_t stream) const = 0;
  virtual void Follow(std::size_t stream, Polarity polarity) = 0;
  // A block settled, in tape order.
  virtual void Settled(DecodedBlock block) = 0;
};

class BlockSettler {
 public:
  // The history is the decoder's; common is the setup of its streams.
  BlockSettler(const StreamSetup& common, const FrameHistory& history, MissedLeaders& leaders,
               UnreadStretches& unread);

  // Where the streams leave their readings.
  std::vector<CandidateBlock>* Inbox() { return &pending_; }
  const std::vector<CandidateBlock>& Pending() const { return pending_; }
  const TapeSoFar& Tape() const { return tape_; }

  // Settles every block no stream can still be reading: none that begins before open, or all
  // without it.
  void Settle(std::optional<double> open, SettleHost& host);

  // Readings that begin at sample or later, which streams reading again from there will make
  // anew.
  void DropFrom(double sample);
  // Where the last block settled or pending ends.
  double LastEnd() const;
  // The earliest leader of a block that the followed stream failed, or read good only just,
  // by every reading it gave of it.
  std::optional<double> Untrusted() const;
  // Whether a pending reading covers sample, from its leader to its first frame.
  bool Covers(double sample) const;
  // The reduced frame streams read again from to read a leader at sample leader: a little
  // before it, but never inside a block found before it; readings from there on are dropped.
  std::uint64_t ReadAgainFrom(double leader);

 private:
  void ReadAgain(ReadStep step, std::vector<CandidateBlock>& readings,
                 const CandidateBlock& best) const;

  StreamSetup setup_;
  const FrameHistory& history_;
  MissedLeaders& leaders_;
  UnreadStretches& unread_;
  std::vector<CandidateBlock> pending_;
  TapeSoFar tape_;
  std::size_t settled_ = 0;  // blocks settled so far, each the index of the next
};

}  // namespace decode

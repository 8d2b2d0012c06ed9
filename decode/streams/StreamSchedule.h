// Which candidate streams run, and how. Reading them all at the full rate costs many times what
// a clean recording needs, so once a block is read good the stream that read it is followed
// alone, at a lower rate; where it fails a block, it is first checked alone at the full rate
// with both polarities, from the history; where that fails too, or it finds no block for a
// while, every stream reads again at the full rate. Where nothing looks like a leader for a
// while, only the sentinels read on, until they hear something. And while the two channels of a
// stereo recording have been the same, the streams that would only repeat another's readings
// rest: the right channel and the mix, as copies of the left, and the difference, silent.
//
// The decoder around it says when to change; the schedule makes and drops the streams.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <variant>
#include <vector>

#include "DecoderOptions.h"
#include "feed/FrameHistory.h"
#include "readings/CandidateBlock.h"
#include "streams/CandidateStream.h"
#include "streams/StreamPlans.h"

namespace decode {

class StreamSchedule {
 public:
  // Every stream at the full rate.
  struct AllStreams {};
  // One stream alone, at its lower rate and with the polarity that read its last block...
  struct Following {
    std::size_t stream;
  };
  // ... or at the full rate with both, reading again a block it failed at the lower one.
  struct Checking {
    std::size_t stream;
  };
  // The sentinels alone.
  struct Resting {};
  using Mode = std::variant<AllStreams, Following, Checking, Resting>;

  // Streams read what history holds when they start, and give their readings to out;
  // beforeChange runs before any stream is made, replaced or dropped. No stream runs until the
  // first ReadAllFrom.
  StreamSchedule(const DecoderOptions& options, const StreamSetup& common,
                 const FrameHistory& history, std::vector<CandidateBlock>* out,
                 std::function<void()> beforeChange);

  const Mode& Now() const { return mode_; }
  bool AllRun() const { return std::holds_alternative<AllStreams>(mode_); }
  bool IsResting() const { return std::holds_alternative<Resting>(mode_); }
  // The stream followed or checking.
  std::optional<std::size_t> Followed() const;
  CandidateStream& FollowedStream() { return *streams_[*Followed()]; }
  // Whether the two channels have been the same so far.
  bool Twins() const { return twins_; }

  // The streams, one per plan; those that do not run are empty.
  std::vector<std::optional<CandidateStream>>& Streams() { return streams_; }
  const std::vector<std::optional<CandidateStream>>& Streams() const { return streams_; }

  // Every stream reads from reduced frame start, at the full rate.
  void ReadAllFrom(std::uint64_t start);
  // ... having rested since the decision at reduced frame `now`.
  void Rouse(std::uint64_t start, std::uint64_t now);
  // The followed stream alone reads again at the full rate; the others stay at rest.
  void Check(std::uint64_t start);
  // Where a stream followed from the end of a block at sample `end` begins: a whole number of
  // its folds, within what the history holds.
  std::uint64_t FollowingStart(double end) const;
  // stream alone reads on from start, at its lower rate, with polarity.
  void Follow(std::size_t stream, Polarity polarity, std::uint64_t start);
  // Whether a block read good by stream makes it the one followed.
  bool MayFollow(std::size_t stream) const;
  // The channels part at reduced frame at: the streams that rested take up reading from there,
  // each as the stream it was the same as, where that one runs.
  void Part(std::uint64_t at);

  // No reading to come can begin before this sample; nothing where no stream can read one.
  std::optional<double> EarliestOpen() const;
  // A stream that read again may find the leader only where its reading began.
  bool LeaderCut(const CandidateBlock& reading) const;

  // Whether the streams may rest at the decision at reduced frame `reduced` (sample now):
  // while every stream runs, nothing waits to be settled (idle) and every stream has long been
  // quiet; and putting them there.
  bool MayRest(bool idle, std::uint64_t reduced, double now);
  void Rest();
  // Whether some stream holds a run of cycles as long as a sentinel's wakes the rest with, or
  // is in a block.
  bool Stirring(double now) const;

 private:
  // What a stream does while the channels are one: reads for itself, copies another, or is
  // silent.
  struct ReadsItself {};
  struct CopyOf {
    std::size_t stream;
  };
  struct Silent {};
  using Twinning = std::variant<ReadsItself, CopyOf, Silent>;

  // Whether stream rests as the copy of another, or as silent, while the channels are one.
  bool Twinned(std::size_t stream) const;
  bool Quiet(const CandidateStream& stream, double now) const;
  // Stream number i, made afresh to begin at reduced frame from, in its band, reading what the
  // history holds from there to catch up with the rest; or, resting, none.
  void Start(std::size_t i, int fold, std::uint64_t from, const StreamSetup& common);
  void Emplace(std::size_t i, int fold, std::uint64_t from, const StreamSetup& common);
  void Replay(CandidateStream& stream, std::uint64_t from) const;

  double rate_;
  StreamSetup setup_;
  std::vector<StreamPlan> specs_;
  const FrameHistory& history_;
  std::vector<CandidateBlock>* out_;
  std::function<void()> beforeChange_;
  int followingFold_ = 1;
  bool twins_ = false;
  std::vector<Twinning> twinning_;
  std::vector<std::optional<CandidateStream>> streams_;
  Mode mode_ = AllStreams{};
  // The reduced frame since which every stream, all running, has been quiet.
  std::uint64_t quietSince_ = 0;
};

}  // namespace decode

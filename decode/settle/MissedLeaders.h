// Long leaders no block came of, whichever streams heard them: a block may be there that only
// phase compensators can read (a head's all-pass sections blur every change of tone). Each is
// kept until no stream can still read a block from it, then read again through compensators
// in the channels that heard it; one that nothing reads is told as unread tape signal where the
// tape's blocks say it is one of theirs (right after a block, at its speed, or as long as a
// header's leader at the speed of a block of the recording), or kept as a suspect until a
// block at its speed says so.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "feed/FrameHistory.h"
#include "maps/UnreadStretches.h"
#include "readings/CandidateBlock.h"
#include "readings/CompensatedReading.h"
#include "settle/TapeSoFar.h"
#include "streams/CandidateStream.h"

namespace decode {

class MissedLeaders {
 public:
  // The history is the decoder's, full once it holds fullHistory frames; common is the setup
  // of its streams.
  MissedLeaders(const StreamSetup& common, const FrameHistory& history, std::size_t fullHistory);

  // Takes the leader-only readings out of readings: every stream and polarity that gave up on
  // one tells of it, and one that heard it whole joins the pieces others heard.
  void Take(std::vector<CandidateBlock>& readings);

  bool Empty() const { return leaders_.empty(); }
  // Where the first begins; after Read, the earliest.
  std::optional<double> FirstStart() const;
  // The earliest sample a leader kept begins at, or than, whichever is earlier.
  double EarliestStart(double than) const;

  // Reads each leader that no reading accounts for and that no stream can still read a block
  // from (none before open; all without it): what the compensators read goes to readings, and
  // what nothing reads to unread as the tape says.
  void Read(std::optional<double> open, const TapeSoFar& tape,
            std::vector<CandidateBlock>& readings, UnreadStretches& unread);
  // A block at this speed settled: suspects at it were the tape's, and unread.
  void BlockAt(double speedPercent, UnreadStretches& unread);

 private:
  // A channel that told of a leader, with the longest leader it heard: a noisy channel may
  // tell of a leader first, and the frames after it may be read only from another.
  struct HeardOn {
    ChannelUsed channel;
    double length = 0;
  };
  struct Missed {
    CandidateBlock reading;
    std::vector<HeardOn> heard;
    double triedTo = 0;  // how far the history reached when it was last read
  };
  // A long leader nothing could read, until a block at its speed says it was the tape's.
  struct Suspect {
    SignalStretch stretch;
    double speedPercent = 0;
  };

  static void Hear(Missed& missed, const HeardOn& heard);
  // What the compensated streams read after a missed leader, in the channels that heard it.
  CompensatedReadings ReadMissed(Missed& missed, const ReadAgainSpan& span) const;

  StreamSetup setup_;
  const FrameHistory& history_;
  std::size_t fullHistory_;
  std::vector<Missed> leaders_;
  std::vector<Suspect> suspects_;
};

}  // namespace decode

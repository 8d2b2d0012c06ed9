#include "settle/MissedLeaders.h"

#include <algorithm>
#include <utility>

#include "streams/StreamPlans.h"

namespace decode {

namespace {

// A long leader that begins this soon after a block ends, at its speed, is the tape's next
// block: a note of music seldom begins there at the tape's own tone.
constexpr double kFollowsSeconds = 0.25;
// ... and so is one at least this long at the speed of a block of the recording; the latest
// few such leaders wait for a block to come.
constexpr double kHeaderLeaderSeconds = 1.0;
constexpr std::size_t kMostSuspects = 4;
// Leaders no block came of that overlap are one leader, heard in pieces by the streams that lost
// an edge in it, if their speeds agree within this fraction (wow and a piece's few cycles move
// them apart); a tone at another pitch that follows at once is something else.
constexpr double kSameLeaderSpeed = 0.06;
// A leader no block came of, whose block was still being read where the history ended, is read
// again once the history holds this much more.
constexpr double kRetrySeconds = 0.25;

}  // namespace

MissedLeaders::MissedLeaders(const StreamSetup& common, const FrameHistory& history,
                             std::size_t fullHistory)
    : setup_(common), history_(history), fullHistory_(fullHistory) {}

std::optional<double> MissedLeaders::FirstStart() const {
  if (leaders_.empty()) return std::nullopt;
  return leaders_.front().reading.leaderStart;
}

double MissedLeaders::EarliestStart(double than) const {
  for (const Missed& m : leaders_) than = std::min(than, m.reading.leaderStart);
  return than;
}

void MissedLeaders::Take(std::vector<CandidateBlock>& readings) {
  const double slack = kSameLeaderSeconds * setup_.sampleRate;
  for (CandidateBlock& c : readings) {
    if (c.kind != ReadingKind::LeaderOnly) continue;
    const auto overlaps = [&](const Missed& m) {
      return c.leaderStart <= m.reading.dataStart + slack &&
             m.reading.leaderStart <= c.dataStart + slack &&
             SpeedsAgree(c.block.speedPercent, m.reading.block.speedPercent, kSameLeaderSpeed);
    };
    const double length = c.dataStart - c.leaderStart;
    const HeardOn heard{c.block.channel, length};
    Missed joined{std::move(c), {heard}};
    for (Missed& m : leaders_) {
      if (!overlaps(m)) continue;
      if (m.reading.dataStart - m.reading.leaderStart > length) {
        std::swap(joined.reading, m.reading);
      }
      joined.reading.leaderStart = std::min(joined.reading.leaderStart, m.reading.leaderStart);
      joined.reading.dataStart = std::max(joined.reading.dataStart, m.reading.dataStart);
      joined.triedTo = std::max(joined.triedTo, m.triedTo);
      for (const HeardOn& h : m.heard) Hear(joined, h);
      m.heard.clear();
    }
    std::erase_if(leaders_, [](const Missed& m) { return m.heard.empty(); });
    leaders_.push_back(std::move(joined));
  }
  std::erase_if(readings,
                [](const CandidateBlock& c) { return c.kind == ReadingKind::LeaderOnly; });
}

void MissedLeaders::Hear(Missed& missed, const HeardOn& heard) {
  const auto on = std::find_if(missed.heard.begin(), missed.heard.end(),
                               [&](const auto& h) { return h.channel == heard.channel; });
  if (on == missed.heard.end()) {
    missed.heard.push_back(heard);
  } else {
    on->length = std::max(on->length, heard.length);
  }
}

void MissedLeaders::Read(std::optional<double> open, const TapeSoFar& tape,
                         std::vector<CandidateBlock>& pending, UnreadStretches& unread) {
  const double rate = setup_.sampleRate;
  const double slack = kSameLeaderSeconds * rate;
  const double retry = kRetrySeconds * rate;
  const std::uint64_t step = static_cast<std::uint64_t>(setup_.step);
  const double held = double(history_.End() * step);
  std::sort(leaders_.begin(), leaders_.end(), [](const auto& a, const auto& b) {
    return a.reading.leaderStart < b.reading.leaderStart;
  });
  std::vector<Missed> kept;
  for (Missed& missed : leaders_) {
    const CandidateBlock& leader = missed.reading;
    // Within a block settled since: a leader that ran into it.
    if (leader.dataStart <= tape.End()) continue;
    const bool read = std::any_of(pending.begin(), pending.end(), [&](const auto& c) {
      return c.leaderStart <= leader.dataStart + slack && leader.leaderStart <= c.dataStart + slack;
    });
    if (read) continue;
    const double from = std::max(0.0, leader.leaderStart - kPrerollSeconds * rate);
    // Read once no stream can still read a block from it and the history holds a good part of
    // its frames, and again as the history grows while the block was still being read where it
    // ends; at once when the leader is about to leave the history.
    const bool full = history_.End() - history_.Begin() >= fullHistory_;
    const bool leaving = full && double(history_.Begin() * step) + retry >= from;
    const bool waiting = open && !leaving;
    const double readTo = std::max(missed.triedTo, leader.dataStart);
    if (waiting && (leader.dataStart + slack >= *open || held < readTo + retry)) {
      kept.push_back(std::move(missed));
      continue;
    }
    CompensatedReadings compensated =
        ReadMissed(missed, {static_cast<std::uint64_t>(from) / step, history_.End()});
    std::vector<CandidateBlock>& readings = compensated.readings;
    missed.triedTo = held;
    const bool cut = (compensated.cutAt && *compensated.cutAt + retry >= held) ||
                     std::any_of(readings.begin(), readings.end(), [&](const auto& r) {
                       return r.block.status == BlockStatus::Truncated &&
                              double(r.block.endSample) + retry >= held;
                     });
    if (waiting && cut) {
      kept.push_back(std::move(missed));
      continue;
    }
    // A long leader that follows a block at once, at its speed, begins the tape's next block,
    // whose frames nothing could read: unless a block read there after all accounts for it,
    // it is told as unread rather than passed over. So is one that lasts as a header's does,
    // once a block of the recording is at its speed: a note of music seldom holds its pitch so
    // long, and then at the tape's own tone.
    const double after = leader.leaderStart - tape.End();
    const bool follows = tape.LastSpeed() > 0 && after <= kFollowsSeconds * rate &&
                         SpeedsAgree(leader.block.speedPercent, tape.LastSpeed(), kSameSpeed);
    // As one stream heard it, not as pieces joined.
    const bool lasts = std::any_of(missed.heard.begin(), missed.heard.end(), [&](const auto& h) {
      return h.length >= kHeaderLeaderSeconds * rate;
    });
    const SignalStretch stretch{leader.leaderStart,
                                leader.dataStart + UnreadStretches::kShortest * rate};
    if (readings.empty() && (follows || (lasts && tape.AtTapeSpeed(leader.block.speedPercent)))) {
      unread.Signal(stretch);
    } else if (readings.empty() && lasts) {
      if (suspects_.size() == kMostSuspects) suspects_.erase(suspects_.begin());
      suspects_.push_back({stretch, leader.block.speedPercent});
    }
    for (CandidateBlock& c : readings) {
      c.block.readBy = ReadStep::Leader;
      pending.push_back(std::move(c));
    }
  }
  leaders_ = std::move(kept);
}

CompensatedReadings MissedLeaders::ReadMissed(Missed& missed, const ReadAgainSpan& span) const {
  // The channel that heard the longest leader first; another only where it gave no good block.
  std::stable_sort(missed.heard.begin(), missed.heard.end(),
                   [](const HeardOn& a, const HeardOn& b) { return a.length > b.length; });
  CompensatedReadings first;
  for (const HeardOn& heard : missed.heard) {
    CandidateBlock leader = missed.reading;
    leader.block.channel = heard.channel;
    const bool again = missed.triedTo > 0 || &heard != &missed.heard.front();
    const float clearest = again ? kClearReadAgain : kClearFirstRead;
    CompensatedReadings read =
        ReadCompensated(history_, setup_, leader, span, CompensatedBands(), clearest);
    if (std::any_of(read.readings.begin(), read.readings.end(),
                    [](const auto& r) { return r.block.status == BlockStatus::Good; })) {
      return read;
    }
    if (&heard == &missed.heard.front()) {
      first = std::move(read);
    } else if (read.cutAt) {
      first.cutAt = std::max(first.cutAt.value_or(0), *read.cutAt);
    }
  }
  return first;
}

void MissedLeaders::BlockAt(double speedPercent, UnreadStretches& unread) {
  std::erase_if(suspects_, [&](const Suspect& s) {
    const bool tape = SpeedsAgree(s.speedPercent, speedPercent, kSameSpeed);
    if (tape) unread.Signal(s.stretch);
    return tape;
  });
}

}  // namespace decode

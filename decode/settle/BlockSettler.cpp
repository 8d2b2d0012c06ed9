/*
 * Groups pending readings whose leaders overlap, lets each group vote on one block, and hands the
 * blocks to the host in tape order. Streams fill the pending list through the inbox; Settle first
 * lets the missed leaders add theirs, then takes groups from the front until one might still gain
 * a reading. A group whose vote is not good is read again from the history, a step at a time, and
 * voted on anew. Each settled block also updates the tape's state, the missed leaders and the
 * unread stretches, which later calls draw on.
 */
#include "settle/BlockSettler.h"

#include <algorithm>
#include <utility>

#include "readings/BlockVote.h"
#include "readings/CompensatedReading.h"
#include "readings/EqualizedReading.h"
#include "readings/NarrowReading.h"
#include "readings/ReadAgainSpan.h"
#include "streams/StreamPlans.h"

namespace decode {

namespace {

// A block the followed stream read good at its lower rate is taken as it is only when no bit of
// it was less sure than this: one that is only just good is checked by all at the full rate.
constexpr float kTrustedConfidence = 0.5f;

// In an order that does not depend on when each reading happened to be made.
bool Earlier(const CandidateBlock& a, const CandidateBlock& b) {
  if (a.leaderStart != b.leaderStart) return a.leaderStart < b.leaderStart;
  if (a.block.channel.kind != b.block.channel.kind) {
    return a.block.channel.kind < b.block.channel.kind;
  }
  if (a.block.channel.index != b.block.channel.index) {
    return a.block.channel.index < b.block.channel.index;
  }
  if (a.block.polarity != b.block.polarity) return a.block.polarity < b.block.polarity;
  return a.stream < b.stream;
}

// Marks each reading with the step that made it. The narrow band does not pass through here, as
// its stream's setup already carries the step.
void Join(std::vector<CandidateBlock>& readings, std::vector<CandidateBlock> found, ReadStep step) {
  for (CandidateBlock& c : found) {
    c.block.readBy = step;
    readings.push_back(std::move(c));
  }
}

}  // namespace

// The setup is copied, but history, leaders and unread are held by reference and must outlive the
// settler.
BlockSettler::BlockSettler(const StreamSetup& common, const FrameHistory& history,
                           MissedLeaders& leaders, UnreadStretches& unread)
    : setup_(common), history_(history), leaders_(leaders), unread_(unread) {}

void BlockSettler::ReadAgain(ReadStep step, std::vector<CandidateBlock>& readings,
                             const CandidateBlock& best) const {
  const ReadAgainSpan span = SpanOf(best, setup_.step, setup_.sampleRate);
  switch (step) {
    case ReadStep::NarrowBand:
      ReadNarrow(history_, setup_, readings, best);
      return;
    case ReadStep::Equalized:
      Join(readings, ReadEqualized(history_, setup_, best, span), step);
      return;
    case ReadStep::Compensated:
      Join(readings,
           ReadCompensated(history_, setup_, best, span, CompensatedBands(), kClearFirstRead)
               .readings,
           step);
      return;
    default:
      return;
  }
}

void BlockSettler::Settle(std::optional<double> open, SettleHost& host) {
  const double slack = kSameLeaderSeconds * setup_.sampleRate;
  // Comes before the empty check because reading missed leaders can itself add to pending_.
  if (!leaders_.Empty()) leaders_.Read(open, tape_, pending_, unread_);
  if (pending_.empty()) return;
  if (open) {
    double first = pending_.front().dataStart;
    for (const CandidateBlock& c : pending_) first = std::min(first, c.dataStart);
    // If even the earliest first frame is not clear of open, no group can settle, and the sort is
    // spared.
    if (first + slack >= *open) return;
  }
  std::sort(pending_.begin(), pending_.end(), Earlier);
  std::size_t done = 0;
  while (done < pending_.size()) {
    // The readings whose leaders overlap the first one's.
    double leaderEnd = pending_[done].dataStart;
    std::size_t next = done + 1;
    // leaderEnd grows as readings join, so overlap chains: with a slack of 5, leaders at 0-100,
    // 90-200 and 190-300 form one group though the first and last never meet. Sorting by leader
    // start makes one pass enough.
    while (next < pending_.size() && pending_[next].leaderStart <= leaderEnd + slack) {
      leaderEnd = std::max(leaderEnd, pending_[next].dataStart);
      ++next;
    }
    // Stops rather than skips, since settling a later group first would break tape order.
    if (open && leaderEnd + slack >= *open) break;
    // A leader still to be read again comes first.
    if (const std::optional<double> leader = leaders_.FirstStart();
        leader && leaderEnd + slack >= *leader) {
      break;
    }
    // A copy: what the steps below add joins this vote only and never enters pending_.
    std::vector<CandidateBlock> readings(pending_.begin() + done, pending_.begin() + next);
    std::size_t best = 0;
    DecodedBlock block = ChooseReading(readings, &best);
    for (ReadStep step : kReadAgainSteps) {
      if (block.status == BlockStatus::Good || !host.AllStreamsRun()) break;
      ReadAgain(step, readings, readings[best]);
      // The vote is held again over old and new readings together, so best can move and the next
      // step starts from the new choice.
      block = ChooseReading(readings, &best);
    }
    // Taken only after the last step, since readings growing would leave the reference dangling.
    const CandidateBlock& chosen = readings[best];
    if (host.LeaderCut(chosen)) {
      // Where the leader begins, and how long it is, from the reading that saw it whole.
      const auto whole = std::min_element(
          readings.begin(), readings.end(),
          [](const auto& a, const auto& b) { return a.leaderStart < b.leaderStart; });
      // Only the leader's place and length are replaced; the data stays that of the chosen
      // reading. If the earliest reading is cut too, nothing changes.
      if (!host.LeaderCut(*whole)) {
        block.startSample = whole->block.startSample;
        block.startSeconds = whole->block.startSeconds;
        block.leaderCycles = whole->block.leaderCycles;
      }
    }
    block.index = settled_++;
    leaders_.BlockAt(block.speedPercent, unread_);
    tape_.Settled(block);
    // Copied out now because block is moved into the host below, before these are needed.
    const bool good = block.status == BlockStatus::Good;
    const std::size_t stream = chosen.stream;
    const Polarity polarity = block.polarity;
    unread_.Block(double(block.startSample), double(block.endSample));
    host.Settled(std::move(block));
    done = next;
    if (good && host.MayFollow(stream)) {
      // Settled readings go before Follow is called, so the host does not meet them in pending_.
      // Follow may lead to more being dropped, so done restarts at 0 and the loop checks the size
      // afresh.
      pending_.erase(pending_.begin(), pending_.begin() + done);
      done = 0;
      host.Follow(stream, polarity);
    }
  }
  pending_.erase(pending_.begin(), pending_.begin() + done);
}

void BlockSettler::DropFrom(double sample) {
  std::erase_if(pending_, [&](const CandidateBlock& c) { return c.leaderStart >= sample; });
}

double BlockSettler::LastEnd() const {
  double end = tape_.End();
  for (const CandidateBlock& c : pending_) end = std::max(end, double(c.block.endSample));
  return end;
}

std::optional<double> BlockSettler::Untrusted() const {
  const double slack = kSameLeaderSeconds * setup_.sampleRate;
  // A quick reading that is good with a least confidence of 0.4 is not trusted; at 0.5 it is,
  // unless its checksum is in doubt.
  const auto trusted = [](const CandidateBlock& c) {
    return c.block.status == BlockStatus::Good && !c.checksumInDoubt &&
           (!c.quick || c.block.minConfidence >= kTrustedConfidence);
  };
  std::optional<double> from;
  for (const CandidateBlock& c : pending_) {
    if (trusted(c)) continue;
    // One trusted reading whose leader overlaps clears the others of the same block.
    const bool readGood = std::any_of(pending_.begin(), pending_.end(), [&](const auto& g) {
      return trusted(g) && g.leaderStart <= c.dataStart + slack &&
             c.leaderStart <= g.dataStart + slack;
    });
    if (readGood) continue;
    from = from ? std::min(*from, c.leaderStart) : c.leaderStart;
  }
  return from;
}

bool BlockSettler::Covers(double sample) const {
  const double slack = kSameLeaderSeconds * setup_.sampleRate;
  return std::any_of(pending_.begin(), pending_.end(), [&](const CandidateBlock& c) {
    return sample >= c.leaderStart - slack && sample <= c.dataStart + slack;
  });
}

// Worked through at 44100 samples a second: for a leader at 10000 the preroll gives 7795, but a
// pending block ending at 9000 moves the start there, which is reduced frame 2250 when step is 4.
// A block that ends after the leader does not move it.
std::uint64_t BlockSettler::ReadAgainFrom(double leader) {
  // A stream that began inside a block found before the leader could take its data for one.
  double from = std::max(0.0, leader - kPrerollSeconds * setup_.sampleRate);
  from = std::max(from, tape_.End());
  for (const CandidateBlock& c : pending_) {
    const double end = double(c.block.endSample);
    if (end <= leader) from = std::max(from, end);
  }
  const std::uint64_t step = static_cast<std::uint64_t>(setup_.step);
  // The clamp keeps the start within the frames the history still holds.
  const std::uint64_t start = std::clamp(static_cast<std::uint64_t>(std::max(0.0, from)) / step,
                                         history_.Begin(), history_.End());
  // Uses the rounded and clamped start, not from, so the readings dropped match where the streams
  // really begin again.
  DropFrom(double(start * step));
  return start;
}

}  // namespace decode

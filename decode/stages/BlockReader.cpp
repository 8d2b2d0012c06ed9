#include "stages/BlockReader.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "M5Format.h"
#include "Signal.h"
#include "readings/BlockVote.h"

namespace decode {

namespace {

// A short cycle and a long one, in short periods.
constexpr double kShortUnits = 1;
constexpr double kLongUnits = 2;
// Cycles a leader may have, as multiples of the nominal short period: speeds from about 0.55
// to 1.45 times nominal.
constexpr double kShortestLeaderCycle = 1 / 1.45;
constexpr double kLongestLeaderCycle = 1 / 0.55;
// A cycle shorter than this fraction of the period is taken for a spurious edge pair inside a
// real cycle, and joined to what follows...
constexpr double kFragment = 0.6;
// ... at most this many times in a cycle of a leader or a trailer, and of a frame.
constexpr int kMaxFragments = 2;
constexpr int kMaxFrameFragments = 3;
// Longer than any cycle of a frame: the frame is broken here.
constexpr double kBroken = 2.7;
// Longer still: the signal broke off.
constexpr double kBreakOff = 3.2;
// A trailing cycle follows the last frame within this many periods.
constexpr double kTrailing = 1.8;
// Gain of the period tracker, scaled by each cycle's confidence.
constexpr double kTrack = 0.1;
// Gain of the bias tracker, and the largest bias allowed for, in short periods: beyond it the
// other polarity, whose bias is half a period away, reads the block.
constexpr double kBiasTrack = 0.1;
constexpr double kMaxBias = 0.4;
// The widest margin a cycle's confidence is measured in, in short periods.
constexpr double kMaxMargin = 0.5;
// A cycle broken up by spurious edges counts this much less sure.
constexpr float kFragmentedConfidence = 0.5f;
// Below this confidence a cycle of the first frames makes them unclear.
constexpr float kClearFirst = 0.25f;
// Longer than any cycle that could carry a leader on or start one, with a wide margin, in
// nominal short periods.
constexpr double kSearchHorizon = 4 * 2.3 * kLongestLeaderCycle;
// Cycles over which the reported speed is smoothed.
constexpr int kSmoothing = 32;
// A leader found again within this many nominal short periods of where one was given up on is
// the same leader, read on.
constexpr double kResumed = 4;

// Looking for a leader, against the run's mean: a cycle this much shorter is a fragment, one
// this close the run goes on...
constexpr double kRunFragment = 0.7;
constexpr double kRunTolerance = 0.25;
// ... one of twice the length, this close, is an edge lost inside a run at least kLostEdgeRun
// long...
constexpr double kLostEdgeTolerance = 0.3;
constexpr int kLostEdgeRun = 8;
// ... and a run allows 2 glitches and one more for every kGlitchesPer cycles. The run's mean
// follows its last kRunMeanCycles cycles.
constexpr int kBaseGlitches = 2;
constexpr int kGlitchesPer = 16;
constexpr int kRunMeanCycles = 32;
// In a leader, against the period: below kLeaderShort a cycle is a short, and from kLeaderShortest
// to kLeaderLongest a clean one that the period follows over kLeaderMeanCycles; from
// kFirstSync to kBroken it is the first frame's sync.
constexpr double kLeaderShort = 1.5;
constexpr double kLeaderShortest = 0.7;
constexpr double kLeaderLongest = 1.35;
constexpr int kLeaderMeanCycles = 64;
constexpr double kFirstSync = 1.6;
// A leader that passed for the start of a frame (an edge lost in it) goes on, with this many
// cycles counted for what was taken for a frame.
constexpr int kLeaderAsFrame = 10;

// A block is listed only after a leader this long: a note of music holds a tone a while too,
// but seldom goes on into frames; a tape's leader lasts hundreds of cycles.
constexpr int kBlockLeader = 64;
// A block whose first frames are damaged is read on only after a leader this long...
constexpr int kStrongLeader = 128;
// ... and listed once this many clean frames in a row were found after the damage.
constexpr std::size_t kConfirmFrames = 8;
// Of those, this many must be other than 0xFF: a tone that loses an edge every tenth cycle makes
// frames of 0xFF.
constexpr std::size_t kVariedFrames = kConfirmFrames / 2;
// A pattern of cycles that repeats within a frame, but for one cycle in this many, is a chord's.
constexpr std::size_t kSlipsPer = 12;
// Fewer frames than that, but at least this many, are taken at a block's end.
constexpr std::size_t kTailFrames = 2;
// Frames are found again where this many frame starts lie a frame apart.
constexpr std::size_t kResyncFrames = 5;
// A frame's length in short periods: start 1, sync 2, 8 bits of 1 or 2, on average 1.5.
constexpr double kMeanFrameUnits = 15;
constexpr double kLongestFrameUnits = 19;
// A block that lost frames ends where its frames stop; the bytes since the last gap are moved
// to end at the block's end when the count by time missed it by at most this many.
constexpr std::size_t kAlignSlack = 3;
// Room for the longest block and the slack.
constexpr std::size_t kCapacity = tape::kMaxBlockSize + kAlignSlack;
// At most this many bytes before a loss are counted with it.
constexpr std::size_t kSuspectBytes = 3;
// A hunt for the first frames gives up after about this many frames' time.
constexpr std::size_t kFirstFramesHunt = 4 * BlockReader::kFirstFrames;

}  // namespace

bool BlockReader::Repeats(std::span<const std::uint8_t> bytes) {
  // The frames' cycles, a short as 1 and a long as 0.
  std::vector<bool> cycles;
  for (const std::uint8_t byte : bytes) {
    cycles.push_back(true);
    cycles.push_back(false);
    for (int i = 0; i < 8; ++i) cycles.push_back(((byte >> i) & 1) != 0);
  }
  // Within a frame nearly, as a chord's beating lets a cycle slip now and then; a whole frame
  // exactly, which a run of one byte also makes, but not in the first frames of a block.
  const std::size_t frame = tape::kFrameCycles;
  for (std::size_t p = 1; p <= frame && p < cycles.size(); ++p) {
    const std::size_t allowed = p < frame ? cycles.size() / kSlipsPer : 0;
    std::size_t slips = 0;
    for (std::size_t i = 0; i + p < cycles.size() && slips <= allowed; ++i) {
      slips += cycles[i] != cycles[i + p];
    }
    if (slips <= allowed) return true;
  }
  return false;
}

BlockReader::BlockReader(double sampleRate, Polarity polarity, ChannelUsed channel,
                         std::vector<CandidateBlock>* out)
    : rate_(sampleRate),
      nominal_(sampleRate / tape::kShortCycleHz),
      polarity_(polarity),
      channel_(channel),
      out_(out) {}

void BlockReader::OnEdge(const Edge& edge) {
  peak_ = std::max(peak_, edge.peak);
  if (edge.rising != (polarity_ == Polarity::Inverted)) {
    lastOpposite_ = edge.at;
    return;
  }
  if (!seenOwn_) {
    seenOwn_ = true;
    cycleStart_ = edge.at;
    return;
  }
  Cycle(edge.at);
}

void BlockReader::Cycle(double at) {
  if (state_ == State::Frame && block_.hunt && HuntExpired(at)) {
    // As Idle would have ended it, had it been told of a time past this.
    Flush();
    if (state_ == State::Frame && block_.hunt) EndHunt();
  }
  const double length = at - cycleStart_;
  switch (state_) {
    case State::Search:
      SearchCycle(length);
      break;
    case State::Leader:
      LeaderCycle(length, at);
      break;
    case State::Frame:
      FrameCycle(length, at);
      break;
    case State::Trailer: {
      const double r = length / block_.period;
      if (r < kFragment && fragments_ < kMaxFragments) {
        ++fragments_;
        return;
      }
      Emit(r < kTrailing ? at : block_.lastByteEnd, true);
      break;
    }
  }
  if (fragments_ == 0) cycleStart_ = at;
}

void BlockReader::StartSearch() {
  if (state_ == State::Leader || (state_ == State::Frame && !block_.listed)) {
    if (!missed_) missed_ = block_.leaderStart;
    missedAt_ = cycleStart_;
  }
  state_ = State::Search;
  search_ = SearchState{};
  block_.holding = false;
  block_.hunt.reset();
  fragments_ = 0;
}

void BlockReader::GiveUp() {
  const bool unlisted = state_ == State::Leader || (state_ == State::Frame && !block_.listed);
  if (unlisted && block_.leaderCycles >= kStrongLeader) {
    CandidateBlock leader;
    leader.kind = ReadingKind::LeaderOnly;
    leader.leaderStart = block_.leaderStart;
    leader.dataStart = state_ == State::Frame ? block_.dataStart : cycleStart_;
    leader.block.channel = channel_;
    leader.block.polarity = polarity_;
    leader.block.status = BlockStatus::Truncated;
    leader.block.speedPercent = 100 * nominal_ / block_.period;
    out_->push_back(std::move(leader));
  }
  StartSearch();
}

void BlockReader::SearchCycle(double length) {
  SearchState& s = search_;
  const double r = s.run > 0 ? length / s.runMean : 1;
  if (s.run > 0 && r < kRunFragment && fragments_ < kMaxFragments) {
    ++fragments_;
    return;
  }
  if (s.run > 0 && std::abs(r - 1) < kRunTolerance) {
    ++s.run;
    s.runMean += (length - s.runMean) / std::min(s.run, kRunMeanCycles);
    if (fragments_ > 0) ++s.glitches;
  } else if (s.run >= kLostEdgeRun && std::abs(r - 2) < kLostEdgeTolerance) {
    // An edge lost inside the leader.
    s.run += 2;
    ++s.glitches;
  } else {
    s.run = 0;
    if (length >= kShortestLeaderCycle * nominal_ && length <= kLongestLeaderCycle * nominal_) {
      s = SearchState{1, length, cycleStart_, 0};
      peak_ = 0;
    }
  }
  fragments_ = 0;
  if (s.glitches > kBaseGlitches + s.run / kGlitchesPer) s.run = 0;
  if (s.run >= kMinLeader) {
    if (missed_ && s.runStart <= missedAt_ + kResumed * nominal_) missed_.reset();
    state_ = State::Leader;
    block_ = BlockState{};
    block_.period = s.runMean;
    block_.leaderStart = s.runStart;
    block_.leaderCycles = s.run;
  }
}

void BlockReader::LeaderCycle(double length, double at) {
  BlockState& b = block_;
  const double r = length / b.period;
  if (r < kFragment && fragments_ < kMaxFragments) {
    ++fragments_;
    return;
  }
  const bool glitch = fragments_ > 0;
  fragments_ = 0;
  if (r < kLeaderShort) {
    b.lastLeaderRatio = glitch ? 1 : r;
    if (!glitch && r > kLeaderShortest && r < kLeaderLongest) {
      ++b.leaderCycles;
      b.period += (length - b.period) / std::min(b.leaderCycles, kLeaderMeanCycles);
    } else if (++b.glitches > kBaseGlitches + b.leaderCycles / kGlitchesPer) {
      GiveUpLeader(false);
    }
    return;
  }
  if (r > kBroken || r < kFirstSync) {
    // Neither a short nor clearly a long: no frame begins here.
    GiveUpLeader(r > kBroken);
    return;
  }
  // The sync cycle of the first frame; the short before it was the frame's start.
  BeginFrames(at - length - b.period);
}

void BlockReader::GiveUpLeader(bool broke) {
  // A long leader that breaks off says a block was there: its first frames were lost, and are
  // hunted for from where it ended.
  if (broke && block_.leaderCycles >= kStrongLeader) {
    BeginFrames(cycleStart_);
    block_.broke = true;
    Damage();
    return;
  }
  GiveUp();
}

void BlockReader::BeginFrames(double dataStart) {
  // What the leader found is kept, the frames begin afresh.
  BlockState& b = block_;
  BlockState frames;
  frames.period = b.period;
  frames.leaderStart = b.leaderStart;
  frames.leaderCycles = b.leaderCycles - 1;
  frames.glitches = b.glitches;
  frames.dataStart = dataStart;
  frames.bytes.swap(b.bytes);
  frames.confidence.swap(b.confidence);
  frames.bytes.assign(kCapacity, 0);
  frames.confidence.assign(kCapacity * 8, 0.0f);
  frames.smooth = b.period;
  frames.periodMin = frames.periodMax = b.period;
  frames.lastByteEnd = frames.dataStart;
  frames.lastDecided = frames.dataStart;
  // The short before this long was the frame's start.
  frames.bias = std::clamp(b.lastLeaderRatio - 1, -kMaxBias, kMaxBias);
  block_ = std::move(frames);
  state_ = State::Frame;
}

void BlockReader::FrameCycle(double length, double at) {
  BlockState& b = block_;
  const double r = length / b.period;
  if (r < kFragment && fragments_ < kMaxFrameFragments) {
    ++fragments_;
    return;
  }
  const bool fragmented = fragments_ > 0;
  fragments_ = 0;
  if (r > kBreakOff) {
    // The signal broke off: the frames stop here, for good or for a while.
    b.broke = true;
    Flush();
    if (state_ == State::Frame && !block_.hunt) Damage();
    if (state_ == State::Trailer) Emit(block_.lastByteEnd, true);
    return;
  }
  if (b.holding) {
    Decide(r < kLeaderShort ? 0 : 1);
    if (state_ == State::Trailer) {
      // The block is whole: this is its trailing cycle, if short.
      Emit(r < kTrailing ? at : block_.lastByteEnd, true);
      return;
    }
    if (state_ != State::Frame) return;
  }
  BlockState& now = block_;
  now.holding = true;
  now.heldLength = length;
  now.heldEnd = at;
  now.heldFragmented = fragmented;
}

void BlockReader::Decide(int next) {
  BlockState& b = block_;
  b.holding = false;
  const double r = b.heldLength / b.period;
  const double bias = next < 0 ? 0 : b.bias;
  const double shortAt = next == 1 ? kShortUnits + bias : kShortUnits;
  const double longAt = next == 0 ? kLongUnits - bias : kLongUnits;
  const bool one = r < 0.5 * (shortAt + longAt);
  const double target = one ? shortAt : longAt;
  const double nominal = one ? kShortUnits : kLongUnits;
  const double margin = std::min(kMaxMargin, 0.5 * (longAt - shortAt));
  float confidence = static_cast<float>(std::clamp(1 - std::abs(r - target) / margin, 0.0, 1.0));
  if (b.heldFragmented) confidence *= kFragmentedConfidence;
  const bool broken = r > kBroken;
  if (broken) b.broke = true;
  // While frames are lost the cycles say nothing of the speed.
  if (!broken && !b.hunt) {
    const double length = b.heldLength - (target - nominal) * b.period;
    b.period += kTrack * confidence * (length / nominal - b.period);
    b.units += nominal;
    b.lengths += length;
    b.smooth += (length / nominal - b.smooth) / kSmoothing;
    if (++b.smoothed == kSmoothing) b.periodMin = b.periodMax = b.smooth;
    if (b.smoothed >= kSmoothing) {
      b.periodMin = std::min(b.periodMin, b.smooth);
      b.periodMax = std::max(b.periodMax, b.smooth);
    }
    if (next == (one ? 1 : 0) && confidence >= kClearFirst) {
      // A change of tone: how far this cycle was moved shows the bias.
      const double observed = one ? r - kShortUnits : kLongUnits - r;
      b.bias += kBiasTrack * (std::clamp(observed, -kMaxBias, kMaxBias) - b.bias);
    }
  }
  b.lastDecided = b.heldEnd;
  Bit(BitRead{one, confidence, broken, b.heldEnd - b.heldLength, b.heldEnd});
}

void BlockReader::Bit(const BitRead& bit) {
  if (block_.hunt) {
    HuntBit(bit);
  } else {
    FrameBit(bit);
  }
}

void BlockReader::FrameBit(const BitRead& bit) {
  BlockState& b = block_;
  // A leader that lost an edge, which passed for a frame's start and sync: it goes on.
  const bool leaderGoesOn = b.at == 1 && b.unknown.empty() && b.bytes[0] == 0xFF;
  if (!b.listed && bit.confidence < kClearFirst) {
    // An unclear cycle among the first frames: this is no block, or none that can be read
    // without a leader that says it was there.
    if (leaderGoesOn && b.expect != Expect::Data) {
      state_ = State::Leader;
      b.leaderCycles += kLeaderAsFrame;
      return;
    }
    b.frameBits.push_back(bit);
    Damage();
    return;
  }
  b.frameBits.push_back(bit);
  switch (b.expect) {
    case Expect::Start:
      if (bit.one && !bit.broken) {
        b.expect = Expect::Sync;
        return;
      }
      break;
    case Expect::Sync:
      if (!bit.one && !bit.broken) {
        b.expect = Expect::Data;
        return;
      }
      break;
    case Expect::Data:
      if (bit.one) b.byte |= 1u << b.bit;
      b.byteConfidence[b.bit] = bit.broken ? 0 : bit.confidence;
      b.minConfidence = std::min(b.minConfidence, bit.confidence);
      if (bit.broken) b.frameClean = false;
      if (++b.bit == 8) ByteDone();
      return;
  }
  // A frame's start or sync is not where it should be.
  b.frameClean = false;
  if (leaderGoesOn) {
    state_ = State::Leader;
    b.leaderCycles += kLeaderAsFrame;
    return;
  }
  Damage();
}

void BlockReader::ByteDone() {
  BlockState& b = block_;
  const std::size_t at = b.at++;
  b.bytes[at] = static_cast<std::uint8_t>(b.byte);
  std::copy(b.byteConfidence, b.byteConfidence + 8, b.confidence.begin() + long(at * 8));
  ++b.read;
  b.framesClean = b.framesClean && b.frameClean;
  // Frames found again after the first frames were lost list the block only when every cycle
  // of them is sure.
  const float clearAt = b.listed ? kClearFirst : kClearBit;
  const bool clear = std::all_of(b.byteConfidence, b.byteConfidence + 8,
                                 [clearAt](float c) { return c >= clearAt; });
  b.cleanRun = b.frameClean && clear ? b.cleanRun + 1 : 0;
  if (b.cleanRun == 0) b.varied = 0;
  if (b.cleanRun > 0 && b.bytes[at] != 0xFF) ++b.varied;
  b.lastByteEnd = b.frameBits.back().end;
  if (b.frameClean && clear && b.frameBits.size() == std::size_t(tape::kFrameCycles)) {
    b.timings.push_back({b.frameBits.front().start, b.lastByteEnd, b.bytes[at]});
  }
  b.byte = 0;
  b.bit = 0;
  b.frameClean = true;
  b.expect = Expect::Start;
  b.frameBits.clear();
  if (at == 1 && b.unknown.empty() && b.bytes[0] == 0xFF && b.bytes[1] == 0xFF) {
    // Short cycles with an edge lost every tenth: a tone, or a leader, never a block's start.
    StartSearch();
    return;
  }
  if (at == 1) b.size = tape::BlockSize(b.bytes[1]);
  if (!b.listed) {
    b.listed = b.unknown.empty() ? b.size > 0 && b.at >= std::min(kFirstFrames, b.size) &&
                                       b.leaderCycles >= kBlockLeader
                                 : b.cleanRun >= kConfirmFrames && b.varied >= kVariedFrames;
    const std::size_t frames = b.unknown.empty() ? b.at : kConfirmFrames;
    if (b.listed && Repeats(std::span(b.bytes).subspan(b.at - frames, frames))) {
      // Two notes an octave apart, or a note beating with another, make cycles in a pattern
      // that repeats within a frame; a block's first frames seldom do (a data block of 85
      // bytes may: 'D' and 0x55 repeat every four cycles), and its next frames then do not.
      if (!b.unknown.empty() || b.at >= std::min(kConfirmFrames, b.size)) {
        StartSearch();
        return;
      }
      b.listed = false;  // judged again with the next frame
    }
  }
  if (b.size > 0 && b.at == b.size && b.unknown.empty()) {
    state_ = State::Trailer;
    return;
  }
  if (b.size == 0 && b.at == tape::kMaxBlockSize) {
    // A block whose length byte was lost can be no longer.
    Emit(b.lastByteEnd, true);
    return;
  }
  // A block that lost frames reads on until its frames stop, but no further than it can hold.
  const std::size_t limit = b.size > 0 ? b.size + kAlignSlack : tape::kMaxBlockSize;
  if (b.at >= std::min(limit, kCapacity)) Damage();
}

void BlockReader::Damage() {
  BlockState& b = block_;
  if (b.hunt) return;
  if (!b.unknown.empty() && AlignEnd()) {
    // The frames of a block that lost some stop at its end: the trailing cycle, if any, is the
    // start of the frame that did not come.
    const bool trailer = !b.frameBits.empty() && b.frameBits.front().one;
    Emit(trailer ? b.frameBits.front().end : b.lastByteEnd, true);
    return;
  }
  // First frames are hunted for only after a long leader and where the signal broke: an
  // unclear cycle there is as likely music as damage.
  if (!b.listed && (b.leaderCycles < kStrongLeader || !b.broke)) {
    GiveUp();
    return;
  }
  const bool known = b.at > 0 && (b.unknown.empty() || b.unknown.back().last + 1 < b.at);
  // The byte before the loss may hold cycles the damage moved (noise in a dropout can keep the
  // frames going for a few cycles): it is counted with the gap, unless the frames stopped with
  // a trailing cycle, cleanly.
  const bool trailer = b.frameBits.size() == 1 && b.frameBits.front().one &&
                       b.frameBits.front().confidence >= kClearFirst;
  if (b.listed && known && !trailer) {
    // So may those before it that noise in the dropout made up, which it seldom makes clear.
    std::size_t first = b.at - 1;
    const std::size_t floor = b.unknown.empty() ? 0 : b.unknown.back().last + 1;
    while (first > floor && b.at - first < kSuspectBytes &&
           std::any_of(b.confidence.begin() + long((first - 1) * 8),
                       b.confidence.begin() + long(first * 8),
                       [](float c) { return c < kClearBit; })) {
      --first;
    }
    AddUnknown(first, b.at - 1);
  }
  Hunt hunt;
  hunt.lostAt = b.lastByteEnd;
  hunt.signalEnd = b.lastDecided;
  b.hunt = std::move(hunt);
  const std::vector<BitRead> since = std::move(b.frameBits);
  b.frameBits.clear();
  b.expect = Expect::Start;
  b.bit = 0;
  b.byte = 0;
  b.frameClean = true;
  b.cleanRun = 0;
  for (const BitRead& bit : since) {
    if (state_ != State::Frame || !block_.hunt) break;
    HuntBit(bit);
  }
}

void BlockReader::HuntBit(const BitRead& bit) {
  Hunt& h = *block_.hunt;
  h.bits.push_back(bit);
  h.shortRun = bit.one && !bit.broken ? h.shortRun + 1 : 0;
  if (h.shortRun >= kMinLeader) {
    // The next block's leader: this one's frames stopped for good.
    EndHunt();
    return;
  }
  NoteTail();
  constexpr std::size_t kNeeded = kResyncFrames * tape::kFrameCycles;
  if (h.bits.size() < kNeeded) return;
  bool frames = true;
  for (std::size_t k = 0; k < kResyncFrames && frames; ++k) {
    const BitRead& start = h.bits[k * tape::kFrameCycles];
    const BitRead& sync = h.bits[k * tape::kFrameCycles + 1];
    frames = start.one && !start.broken && start.confidence >= kClearFirst && !sync.one &&
             !sync.broken && sync.confidence >= kClearFirst;
  }
  // The frames found are read on at once, so they must pass as the first frames would: a
  // block not yet listed needs every cycle of them clear.
  const bool listed = block_.listed;
  for (std::size_t i = 0; i < kNeeded && frames; ++i) {
    frames = !h.bits[i].broken && (listed || h.bits[i].confidence >= kClearFirst);
  }
  if (frames) {
    Resume();
    return;
  }
  h.bits.erase(h.bits.begin());
}

void BlockReader::Resume() {
  BlockState& b = block_;
  Hunt& h = *b.hunt;
  // How many frames the gap held, by its length at the tracked speed.
  // Where the first frame found begins: its first cycle's start, however long the signal was
  // gone before it.
  const double gap = std::max(0.0, h.bits.front().start - h.lostAt);
  std::size_t lost = static_cast<std::size_t>(std::lround(gap / (kMeanFrameUnits * b.period)));
  const std::size_t limit = b.size > 0 ? b.size : tape::kMaxBlockSize;
  const std::size_t room = limit > b.at + 1 ? limit - b.at - 1 : 0;
  lost = std::max<std::size_t>(1, std::min(lost, room));
  if (b.at + lost >= kCapacity) lost = 0;
  if (lost > 0) AddUnknown(b.at, b.at + lost - 1);
  b.at += lost;
  b.segmentStart = b.at;
  b.cleanRun = 0;
  b.varied = 0;
  const std::vector<BitRead> bits = std::move(h.bits);
  b.hunt.reset();
  for (std::size_t i = 0; i < bits.size(); ++i) {
    if (state_ != State::Frame) break;
    const std::size_t first = block_.at;
    Bit(bits[i]);
    if (i + 1 == tape::kFrameCycles && block_.at == first + 1 && !block_.hunt) {
      // The first frame found may begin in what the damage left, a cycle or two from where the
      // signal came back.
      AddUnknown(first, first);
      block_.segmentStart = block_.at;
    }
  }
}

void BlockReader::AddUnknown(std::size_t first, std::size_t last) {
  // Written as zeros, and sure of nothing.
  std::fill(block_.bytes.begin() + long(first), block_.bytes.begin() + long(last + 1), 0);
  std::fill(block_.confidence.begin() + long(first * 8),
            block_.confidence.begin() + long(last * 8 + 8), 0.0f);
  std::vector<ByteRange>& unknown = block_.unknown;
  if (!unknown.empty() && unknown.back().last + 1 >= first) {
    unknown.back().last = std::max(unknown.back().last, last);
  } else {
    unknown.push_back({first, last});
  }
}

bool BlockReader::AlignEnd() {
  BlockState& b = block_;
  if (b.size == 0 || b.unknown.empty()) return false;
  const long shift = long(b.size) - long(b.at);
  if (std::labs(shift) > long(kAlignSlack)) return false;
  if (shift == 0) return true;
  ByteRange& gap = b.unknown.back();
  // Only the bytes right after the last gap move, and the gap keeps at least one byte.
  if (gap.last + 1 != b.segmentStart) return false;
  if (shift < 0 && gap.last - gap.first + 1 <= std::size_t(-shift)) return false;
  const auto first = b.bytes.begin() + long(b.segmentStart);
  const auto last = b.bytes.begin() + long(b.at);
  const auto firstBit = b.confidence.begin() + long(b.segmentStart * 8);
  const auto lastBit = b.confidence.begin() + long(b.at * 8);
  if (shift > 0) {
    std::copy_backward(first, last, last + shift);
    std::fill(first, first + shift, 0);
    std::copy_backward(firstBit, lastBit, lastBit + shift * 8);
    std::fill(firstBit, firstBit + shift * 8, 0.0f);
  } else {
    std::copy(first, last, first + shift);
    std::fill(last + shift, last, 0);
    std::copy(firstBit, lastBit, firstBit + shift * 8);
    std::fill(lastBit + shift * 8, lastBit, 0.0f);
  }
  gap.last = std::size_t(long(gap.last) + shift);
  b.segmentStart = std::size_t(long(b.segmentStart) + shift);
  b.at = b.size;
  return true;
}

bool BlockReader::HuntExpired(double now) const {
  const BlockState& b = block_;
  const std::size_t limit = b.size > 0 ? b.size + kAlignSlack : tape::kMaxBlockSize;
  std::size_t left = limit > b.at ? limit - b.at : 0;
  if (!b.listed) left = std::min(left, kFirstFramesHunt);
  return now - b.hunt->lostAt > double(left + 1) * kLongestFrameUnits * b.period;
}

void BlockReader::NoteTail() {
  // Too few frames to be found again may still come back before the block's end: the last
  // bits held, if they are whole clear frames that end the block where the gap's length says.
  BlockState& b = block_;
  Hunt& h = *b.hunt;
  if (b.size == 0 || !b.listed) return;
  constexpr std::size_t kFrame = tape::kFrameCycles;
  const std::size_t most = h.tail ? h.tail->size() / kFrame : 0;
  for (std::size_t frames = kResyncFrames - 1; frames >= kTailFrames && frames > most; --frames) {
    const std::size_t need = frames * kFrame;
    if (h.bits.size() < need || b.size < b.at + frames + 1) continue;
    const auto first = h.bits.end() - long(need);
    bool clear = std::all_of(first, h.bits.end(), [](const BitRead& bit) {
      return !bit.broken && bit.confidence >= kClearFirst;
    });
    for (std::size_t k = 0; k < frames && clear; ++k) {
      clear = first[long(k * kFrame)].one && !first[long(k * kFrame + 1)].one;
    }
    if (!clear) continue;
    const double gap = std::max(0.0, first->start - h.lostAt);
    const long byTime = std::lround(gap / (kMeanFrameUnits * b.period));
    if (std::labs(long(b.size - frames - b.at) - byTime) > long(kAlignSlack)) continue;
    h.tail = std::vector<BitRead>(first, h.bits.end());
    return;
  }
}

void BlockReader::EndHunt() {
  BlockState& b = block_;
  const double end = b.hunt->signalEnd;
  // Without a length byte, the block is as long as its frames went; with one, what was not read
  // of its end was lost with the signal, unless its last frames came back.
  const bool sized = b.size > 0;
  if (sized && b.hunt->tail) {
    const std::vector<BitRead> tail = std::move(*b.hunt->tail);
    constexpr std::size_t kFrame = tape::kFrameCycles;
    const std::size_t frames = tail.size() / kFrame;
    const std::size_t start = b.size - frames;
    // The first of them, as after any gap, may begin in what the damage left.
    AddUnknown(b.at, start);
    for (std::size_t k = 0; k < frames; ++k) {
      const std::size_t at = start + k;
      unsigned byte = 0;
      for (std::size_t i = 0; i < 8; ++i) {
        const BitRead& bit = tail[k * kFrame + 2 + i];
        if (bit.one) byte |= 1u << i;
        if (k > 0) b.confidence[at * 8 + i] = bit.confidence;
      }
      if (k > 0) b.bytes[at] = static_cast<std::uint8_t>(byte);
    }
    b.at = b.size;
    b.lastByteEnd = tail.back().end;
    Emit(b.lastByteEnd, true);
    return;
  }
  Emit(end, !sized);
}

void BlockReader::Truncate() {
  Emit(block_.hunt ? block_.hunt->signalEnd : block_.lastDecided, false);
}

void BlockReader::Emit(double end, bool whole) {
  BlockState& b = block_;
  // Only a block whose first frames were found is listed; and one whose frames stop for good
  // soon after them only where the recording ends: music now and then passes for a few frames,
  // and then goes on as music, while a block's frames come back after a dropout.
  if (!b.listed || (!whole && b.read < kConfirmFrames && !finishing_)) {
    // Frames that stop so soon are not listed after all; but they may have been a short block
    // that this reader lost, so its leader is given up on as one no block came of.
    b.listed = false;
    GiveUp();
    return;
  }
  const std::size_t size =
      b.size > 0 ? b.size : std::clamp(b.at, tape::kBlockOverhead + 1, tape::kMaxBlockSize);
  std::vector<ByteRange> unknown;
  for (const ByteRange& r : b.unknown) {
    if (r.first < size) unknown.push_back({r.first, std::min(r.last, size - 1)});
  }
  if (b.at < size) {
    if (!unknown.empty() && unknown.back().last + 1 == b.at) {
      unknown.back().last = size - 1;
    } else {
      unknown.push_back({b.at, size - 1});
    }
  }
  CandidateBlock candidate;
  DecodedBlock& block = candidate.block;
  block.bytes.assign(b.bytes.begin(), b.bytes.begin() + long(size));
  candidate.confidence.assign(b.confidence.begin(), b.confidence.begin() + long(size * 8));
  const auto known = [&](std::size_t p) {
    return std::none_of(unknown.begin(), unknown.end(),
                        [p](const ByteRange& r) { return r.first <= p && r.last >= p; });
  };
  const bool lengthKnown = known(1);
  // A length byte that was lost is the one the frames read say.
  if (!lengthKnown) block.bytes[1] = tape::LengthByte(size - tape::kBlockOverhead);
  std::size_t missing = 0;
  for (const ByteRange& r : unknown) missing += r.last - r.first + 1;
  block.bytesRead = size - missing;
  block.unknownBytes = unknown;
  block.type = block.bytes[0];
  block.length = tape::DataLength(block.bytes[1]);
  const auto data = std::span(block.bytes).subspan(2, block.length);
  block.storedChecksum = block.bytes.back();
  block.computedChecksum = tape::Checksum(data);
  candidate.framedClean = b.framesClean && whole && unknown.empty();
  if (!whole) {
    block.status = BlockStatus::Truncated;
  } else if (candidate.framedClean && block.storedChecksum == block.computedChecksum) {
    block.status = BlockStatus::Good;
    candidate.checksumInDoubt = ChecksumMayHide(block.bytes, candidate.confidence);
  } else {
    block.status = BlockStatus::Bad;
  }
  block.startSample = static_cast<std::uint64_t>(std::max(0.0, std::round(b.leaderStart)));
  block.endSample = static_cast<std::uint64_t>(std::max(0.0, std::round(end)));
  block.startSeconds = b.leaderStart / rate_;
  block.endSeconds = end / rate_;
  block.channel = channel_;
  block.polarity = polarity_;
  block.leaderCycles = static_cast<std::size_t>(std::max(0, b.leaderCycles));
  const double mean = b.units > 0 ? b.lengths / b.units : b.period;
  block.speedPercent = 100 * nominal_ / mean;
  block.speedWanderPercent =
      100 * (nominal_ / b.periodMin - nominal_ / b.periodMax) / (nominal_ / mean);
  block.peakDbfs = peak_ > 0 ? 20 * std::log10(double(peak_)) : -200;
  block.minConfidence = b.minConfidence;
  if (lengthKnown && known(0)) block.header = tape::ReadHeaderFields(block.type, data);
  candidate.leaderStart = b.leaderStart;
  candidate.dataStart = b.dataStart;
  candidate.frames = std::move(b.timings);
  out_->push_back(std::move(candidate));
  StartSearch();
}

void BlockReader::Idle(double now) {
  lastNow_ = std::max(lastNow_, now);
  if (!seenOwn_) return;
  const double since = now - cycleStart_;
  if (state_ == State::Frame && !block_.hunt && since > kBreakOff * block_.period) {
    // No cycle follows the one held: it is judged alone, and the frames stop here.
    block_.broke = true;
    Flush();
    if (state_ == State::Frame && !block_.hunt) Damage();
  }
  if (state_ == State::Frame && block_.hunt && HuntExpired(now)) {
    Flush();
    if (state_ == State::Frame && block_.hunt) EndHunt();
  }
  if (state_ == State::Trailer && since > kTrailing * block_.period) {
    Emit(block_.lastByteEnd, true);
  }
}

void BlockReader::Finish(double now) {
  finishing_ = true;
  if (state_ == State::Frame) Flush();
  if (state_ == State::Frame && !block_.hunt && block_.expect == Expect::Data && block_.bit == 7 &&
      block_.size > 0 && block_.at + 1 == block_.size && lastOpposite_ > cycleStart_) {
    // The input ends inside the last cycle, after its first half: that half tells the bit.
    const double half = lastOpposite_ - cycleStart_;
    const double end = lastOpposite_ + half;
    FrameCycle(2 * half, end);
    Flush();
    if (state_ == State::Trailer) Emit(std::min(end, now), true);
  }
  Idle(now + 1e12);
  if (state_ == State::Frame) Truncate();
}

std::optional<double> BlockReader::TakeMissed(double minAge) {
  if (!missed_ || state_ != State::Search || lastNow_ - missedAt_ < minAge) return std::nullopt;
  const std::optional<double> missed = missed_;
  missed_.reset();
  return missed;
}

double BlockReader::EarliestOpen() const {
  switch (state_) {
    case State::Search:
      // A cycle still open after this long can neither carry a run on nor start one, so no
      // leader can begin before the next edge. Without this, a stream with no edges at all (the
      // difference of identical channels, a dead channel) would hold every other stream's
      // readings unsettled until the end, and memory would grow with the recording.
      if (lastNow_ - cycleStart_ > kSearchHorizon * nominal_) return lastNow_;
      return search_.run > 0 ? search_.runStart : cycleStart_;
    default:
      return block_.leaderStart;
  }
}

}  // namespace decode

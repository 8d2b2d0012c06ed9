#include "BlockReader.h"

#include <algorithm>
#include <cmath>

#include "M5Format.h"
#include "Signal.h"

namespace decode {

namespace {

// Cycles a leader may have, as multiples of the nominal short period: speeds from about 0.55
// to 1.45 times nominal.
constexpr double kShortestLeaderCycle = 1 / 1.45;
constexpr double kLongestLeaderCycle = 1 / 0.55;
// A cycle shorter than this fraction of the period is taken for a spurious edge pair inside a
// real cycle, and joined to what follows.
constexpr double kFragment = 0.6;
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
// Below this confidence a cycle of the first frames makes them unclear.
constexpr float kClearFirst = 0.25f;
// Cycles passed over while looking for a frame's start before the block counts as broken off.
constexpr int kMaxSkipped = 20;
// Longer than any cycle that could carry a leader on or start one, with a wide margin, in
// nominal short periods.
constexpr double kSearchHorizon = 4 * 2.3 * kLongestLeaderCycle;
// Cycles over which the reported speed is smoothed.
constexpr int kSmoothing = 32;
// A leader found again within this many nominal short periods of where one was given up on is
// the same leader, read on.
constexpr double kResumed = 4;

}  // namespace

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
      const double r = length / period_;
      if (r < kFragment && fragments_ < 2) {
        ++fragments_;
        return;
      }
      Emit(r < kTrailing ? at : lastByteEnd_, true);
      break;
    }
  }
  if (fragments_ == 0) cycleStart_ = at;
}

void BlockReader::StartSearch() {
  holding_ = false;
  if (state_ == State::Leader || (state_ == State::Frame && !Listed())) {
    if (missed_ < 0) missed_ = leaderStart_;
    missedAt_ = cycleStart_;
  }
  state_ = State::Search;
  run_ = 0;
  fragments_ = 0;
}

void BlockReader::SearchCycle(double length) {
  const double r = run_ > 0 ? length / runMean_ : 1;
  if (run_ > 0 && r < 0.7 && fragments_ < 2) {
    ++fragments_;
    return;
  }
  if (run_ > 0 && std::abs(r - 1) < 0.25) {
    ++run_;
    runMean_ += (length - runMean_) / std::min(run_, 32);
    if (fragments_ > 0) ++glitches_;
  } else if (run_ >= 8 && std::abs(r - 2) < 0.3) {
    // An edge lost inside the leader.
    run_ += 2;
    ++glitches_;
  } else {
    run_ = 0;
    if (length >= kShortestLeaderCycle * nominal_ && length <= kLongestLeaderCycle * nominal_) {
      run_ = 1;
      runMean_ = length;
      runStart_ = cycleStart_;
      glitches_ = 0;
      peak_ = 0;
    }
  }
  fragments_ = 0;
  if (glitches_ > 2 + run_ / 16) run_ = 0;
  if (run_ >= kMinLeader) {
    if (missed_ >= 0 && runStart_ <= missedAt_ + kResumed * nominal_) missed_ = -1;
    state_ = State::Leader;
    period_ = runMean_;
    leaderStart_ = runStart_;
    leaderCycles_ = run_;
    glitches_ = 0;
  }
}

void BlockReader::LeaderCycle(double length, double at) {
  const double r = length / period_;
  if (r < kFragment && fragments_ < 2) {
    ++fragments_;
    return;
  }
  const bool glitch = fragments_ > 0;
  fragments_ = 0;
  if (r < 1.5) {
    lastLeaderRatio_ = glitch ? 1 : r;
    if (!glitch && r > 0.7 && r < 1.35) {
      ++leaderCycles_;
      period_ += (length - period_) / std::min(leaderCycles_, 64);
    } else if (++glitches_ > 2 + leaderCycles_ / 16) {
      StartSearch();
    }
    return;
  }
  if (r > kBroken || r < 1.6) {
    // Neither a short nor clearly a long: no frame begins here.
    StartSearch();
    return;
  }
  // The sync cycle of the first frame; the short before it was the frame's start.
  --leaderCycles_;
  state_ = State::Frame;
  dataStart_ = at - length - period_;
  expect_ = Expect::Data;
  bit_ = 0;
  byte_ = 0;
  frameClean_ = true;
  framesClean_ = true;
  skipped_ = 0;
  size_ = 0;
  bytes_.clear();
  confidence_.clear();
  units_ = 0;
  lengths_ = 0;
  smooth_ = period_;
  smoothed_ = 0;
  periodMin_ = periodMax_ = period_;
  minConfidence_ = 1;
  // The short before this long was the frame's start.
  bias_ = std::clamp(lastLeaderRatio_ - 1, -kMaxBias, kMaxBias);
  holding_ = false;
}

void BlockReader::FrameCycle(double length, double at) {
  const double r = length / period_;
  if (r < kFragment && fragments_ < 3) {
    ++fragments_;
    return;
  }
  const bool fragmented = fragments_ > 0;
  fragments_ = 0;
  if (r > kBreakOff) {
    Flush();
    if (state_ == State::Frame) Truncate();
    if (state_ == State::Trailer) Emit(lastByteEnd_, true);
    return;
  }
  if (holding_) {
    Decide(r < 1.5 ? 0 : 1);
    if (state_ == State::Trailer) {
      // The block is whole: this is its trailing cycle, if short.
      Emit(r < kTrailing ? at : lastByteEnd_, true);
      return;
    }
    if (state_ != State::Frame) return;
  }
  holding_ = true;
  heldLength_ = length;
  heldEnd_ = at;
  heldFragmented_ = fragmented;
}

void BlockReader::Decide(int next) {
  holding_ = false;
  const double r = heldLength_ / period_;
  const double bias = next < 0 ? 0 : bias_;
  const double shortAt = next == 1 ? 1 + bias : 1;
  const double longAt = next == 0 ? 2 - bias : 2;
  const bool one = r < 0.5 * (shortAt + longAt);
  const double target = one ? shortAt : longAt;
  const double nominal = one ? 1 : 2;
  const double margin = std::min(0.5, 0.5 * (longAt - shortAt));
  float confidence = static_cast<float>(std::clamp(1 - std::abs(r - target) / margin, 0.0, 1.0));
  if (heldFragmented_) confidence *= 0.5f;
  const bool broken = r > kBroken;
  if (!broken) {
    const double length = heldLength_ - (target - nominal) * period_;
    period_ += kTrack * confidence * (length / nominal - period_);
    units_ += nominal;
    lengths_ += length;
    smooth_ += (length / nominal - smooth_) / kSmoothing;
    if (++smoothed_ == kSmoothing) periodMin_ = periodMax_ = smooth_;
    if (smoothed_ >= kSmoothing) {
      periodMin_ = std::min(periodMin_, smooth_);
      periodMax_ = std::max(periodMax_, smooth_);
    }
    if (next == (one ? 1 : 0) && confidence >= kClearFirst) {
      // A change of tone: how far this cycle was moved shows the bias.
      const double observed = one ? r - 1 : 2 - r;
      bias_ += kBiasTrack * (std::clamp(observed, -kMaxBias, kMaxBias) - bias_);
    }
  }
  decidedEnd_ = heldEnd_;
  Bit(one, confidence, broken);
}

bool BlockReader::Listed() const {
  return size_ > 0 && bytes_.size() >= std::min(kFirstFrames, size_);
}

void BlockReader::Bit(bool one, float confidence, bool broken) {
  if (!Listed() && confidence < kClearFirst) {
    // An unclear cycle among the first frames: this is no block, or none that can be read.
    if (bytes_.size() == 1 && bytes_[0] == 0xFF && expect_ != Expect::Data) {
      state_ = State::Leader;
      leaderCycles_ += 10;
    } else {
      StartSearch();
    }
    return;
  }
  switch (expect_) {
    case Expect::Start:
      if (one && !broken) {
        expect_ = Expect::Sync;
        return;
      }
      break;
    case Expect::Sync:
      if (!one && !broken) {
        expect_ = Expect::Data;
        return;
      }
      // A start where the sync should be: perhaps the real start.
      if (broken) expect_ = Expect::Start;
      break;
    case Expect::Data:
      if (one) byte_ |= 1u << bit_;
      byteConfidence_[bit_] = broken ? 0 : confidence;
      minConfidence_ = std::min(minConfidence_, confidence);
      if (broken) frameClean_ = false;
      if (++bit_ == 8) ByteDone();
      return;
  }
  // A frame's start or sync is not where it should be.
  frameClean_ = false;
  if (bytes_.size() == 1 && bytes_[0] == 0xFF) {
    // The leader lost an edge, which passed for a sync: the leader goes on.
    state_ = State::Leader;
    leaderCycles_ += 10;
    return;
  }
  if (!Listed()) {
    StartSearch();
    return;
  }
  if (++skipped_ > kMaxSkipped) Truncate();
}

void BlockReader::ByteDone() {
  bytes_.push_back(static_cast<std::uint8_t>(byte_));
  confidence_.insert(confidence_.end(), byteConfidence_, byteConfidence_ + 8);
  framesClean_ = framesClean_ && frameClean_;
  if (bytes_.size() == 2 && bytes_[0] == 0xFF && bytes_[1] == 0xFF) {
    // Short cycles with an edge lost every tenth: a tone, or a leader, never a block's start.
    StartSearch();
    return;
  }
  if (bytes_.size() == 2) size_ = tape::BlockSize(bytes_[1]);
  byte_ = 0;
  bit_ = 0;
  frameClean_ = true;
  skipped_ = 0;
  expect_ = Expect::Start;
  if (bytes_.size() == size_) {
    state_ = State::Trailer;
    lastByteEnd_ = decidedEnd_;
  }
}

void BlockReader::Emit(double end, bool whole) {
  // Only a block whose first frames were found is listed.
  if (!Listed()) {
    StartSearch();
    return;
  }
  CandidateBlock candidate;
  DecodedBlock& block = candidate.block;
  block.bytesRead = bytes_.size();
  block.bytes = bytes_;
  block.bytes.resize(size_, 0);
  candidate.confidence = confidence_;
  candidate.confidence.resize(size_ * 8, 0.0f);
  block.type = block.bytes[0];
  block.length = tape::DataLength(block.bytes[1]);
  const auto data = std::span(block.bytes).subspan(2, block.length);
  block.storedChecksum = block.bytes.back();
  block.computedChecksum = tape::Checksum(data);
  candidate.framedClean = framesClean_ && whole;
  if (!whole) {
    block.status = BlockStatus::Truncated;
  } else if (framesClean_ && block.storedChecksum == block.computedChecksum) {
    block.status = BlockStatus::Good;
  } else {
    block.status = BlockStatus::Bad;
  }
  block.startSample = static_cast<std::uint64_t>(std::max(0.0, std::round(leaderStart_)));
  block.endSample = static_cast<std::uint64_t>(std::max(0.0, std::round(end)));
  block.startSeconds = leaderStart_ / rate_;
  block.endSeconds = end / rate_;
  block.channel = channel_;
  block.polarity = polarity_;
  block.leaderCycles = static_cast<std::size_t>(std::max(0, leaderCycles_));
  const double mean = units_ > 0 ? lengths_ / units_ : period_;
  block.speedPercent = 100 * nominal_ / mean;
  block.speedWanderPercent =
      100 * (nominal_ / periodMin_ - nominal_ / periodMax_) / (nominal_ / mean);
  block.peakDbfs = peak_ > 0 ? 20 * std::log10(double(peak_)) : -200;
  block.minConfidence = minConfidence_;
  block.header = tape::ReadHeaderFields(block.type, data);
  candidate.leaderStart = leaderStart_;
  candidate.dataStart = dataStart_;
  out_->push_back(std::move(candidate));
  StartSearch();
}

void BlockReader::Idle(double now) {
  lastNow_ = std::max(lastNow_, now);
  if (!seenOwn_) return;
  const double since = now - cycleStart_;
  if (state_ == State::Frame && since > kBreakOff * period_) {
    // No cycle follows the one held: it is judged alone.
    Flush();
    if (state_ == State::Frame) Truncate();
  }
  if (state_ == State::Trailer && since > kTrailing * period_) Emit(lastByteEnd_, true);
}

void BlockReader::Finish(double now) {
  if (state_ == State::Frame) Flush();
  if (state_ == State::Frame && expect_ == Expect::Data && bit_ == 7 &&
      bytes_.size() + 1 == size_ && lastOpposite_ > cycleStart_) {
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

double BlockReader::TakeMissed(double minAge) {
  if (missed_ < 0 || state_ != State::Search || lastNow_ - missedAt_ < minAge) return -1;
  const double missed = missed_;
  missed_ = -1;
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
      return run_ > 0 ? runStart_ : cycleStart_;
    default:
      return leaderStart_;
  }
}

}  // namespace decode

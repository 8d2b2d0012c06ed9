#include "Synthesiser.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <utility>

#include "M5Format.h"
#include "Signal.h"

namespace tape {
namespace {

// A NaN: the accumulator never holds one, so an entry with it matches nothing.
constexpr std::uint64_t kUnused = 0x7FF8'0000'0000'0001;

std::uint16_t LittleEndianWord(std::int16_t level) {
  const auto word = static_cast<std::uint16_t>(level);
  if constexpr (std::endian::native == std::endian::little) {
    return word;
  } else {
    return static_cast<std::uint16_t>((word >> 8) | (word << 8));
  }
}

std::int16_t Toggled(std::int16_t level) {
  return level == kHighLevel ? kLowLevel : kHighLevel;
}

// Eight samples of one level: one 16-byte store.
using Pattern = std::array<std::uint16_t, 8>;

Pattern PatternOf(std::uint16_t word) {
  Pattern pattern;
  pattern.fill(word);
  return pattern;
}

// Writes count samples at at, and up to 16 more beyond them (16 when count is 0): whole 32-byte
// steps, so the common short runs take two stores and no data-dependent branch.
inline void FillRun(std::uint16_t* at, std::uint64_t count, const Pattern& pattern) {
  std::memcpy(at, pattern.data(), sizeof pattern);
  std::memcpy(at + 8, pattern.data(), sizeof pattern);
  for (std::uint64_t i = 16; i < count; i += 16) {
    std::memcpy(at + i, pattern.data(), sizeof pattern);
    std::memcpy(at + i + 8, pattern.data(), sizeof pattern);
  }
}

}  // namespace

void CheckSampleRate(std::int32_t sampleRate) {
  if (sampleRate < 0 || sampleRate > kMaxSampleRate) {
    throw Error("The sample rate " + std::to_string(sampleRate) +
                " is outside the accepted range of 0 to " + std::to_string(kMaxSampleRate));
  }
}

std::uint64_t HalfPeriodSamples(double& accumulator, double length) {
  accumulator += length;
  std::uint64_t samples = 0;
  while (accumulator > 0) {
    accumulator -= 1;
    ++samples;
  }
  return samples;
}

// With a = accumulator + length > 0, the loop above takes k = ceil(a) steps. Every step but the
// last starts from a value of at least 1 below 2^53, so it is exact and leaves a - j; the last
// rounds the real number a - (k - 1) - 1 = a - k once, which is what one subtraction of k does.
// Copied rather than bit_cast, which not every standard library the engine builds with has.
std::uint64_t AccumulatorBits(double accumulator) {
  std::uint64_t bits;
  static_assert(sizeof bits == sizeof accumulator);
  std::memcpy(&bits, &accumulator, sizeof bits);
  return bits;
}

std::uint64_t AdvanceHalfPeriod(double& accumulator, double length) {
  const double a = accumulator + length;
  if (!(a > 0)) {
    accumulator = a;
    return 0;
  }
  // ceil(a): a is far below 2^53, so the truncation and both conversions are exact.
  auto k = static_cast<std::uint64_t>(a);
  if (static_cast<double>(k) < a) ++k;
  accumulator = a - static_cast<double>(k);
  return k;
}

Synthesiser::Synthesiser(std::int32_t sampleRate, Sink sink, Options options)
    : sink_(std::move(sink)),
      capacity_(std::max<std::size_t>(options.bufferSamples, 1)),
      fillTo_(options.firstBufferSamples == 0 ? capacity_
                                              : std::min(options.firstBufferSamples, capacity_)),
      maxSamples_(options.maxSamples) {
  CheckSampleRate(sampleRate);
  rate_ = static_cast<std::uint32_t>(sampleRate);
  // 7 x rate is an unsigned 32-bit product; the long half-period is exactly twice the short.
  shortHalf_ = static_cast<double>(kShortHalfPeriodAtReference * rate_) / double{kReferenceRate};
  longHalf_ = 2 * shortHalf_;
  leadIn_ = rate_ / 10;
  // Rounded to nearest, ties to even: 1102 at 11025, 1104 at 11035.
  gap_ = rate_ / 10;
  const std::uint32_t tenths = rate_ % 10;
  if (tenths > 5 || (tenths == 5 && gap_ % 2 == 1)) ++gap_;

  buffer_.reset(new std::uint16_t[capacity_ + kSlack]);
  frames_ = std::make_unique<FrameRuns[]>(256 * kFrameWays);
  for (std::size_t i = 0; i < 256 * kFrameWays; ++i) frames_[i].from = kUnused;
  for (LeaderRuns& leader : leaders_) leader.from = kUnused;
  SetLevel(kHighLevel);
}

void Synthesiser::SetLevel(std::int16_t level) {
  level_ = level;
  word_ = LittleEndianWord(level);
}

void Synthesiser::Hand() {
  sink_(reinterpret_cast<const std::uint8_t*>(buffer_.get()), used_ * sizeof(std::uint16_t));
  used_ = 0;
  fillTo_ = capacity_;
}

void Synthesiser::Run(std::uint64_t count) {
  if (count > maxSamples_ - produced_) {
    throw WaveTooLarge("The wave would be larger than the 4 GiB that a WAVE header can describe");
  }
  produced_ += count;
  const Pattern pattern = PatternOf(word_);
  while (count > 0) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(count, fillTo_ - used_));
    FillRun(buffer_.get() + used_, n, pattern);
    used_ += n;
    count -= n;
    if (used_ == fillTo_) Hand();
  }
}

// Half-periods with these sample counts, the level toggling after each, even after one too
// short to get a sample of its own. They come in whole cycles, so the level ends as it began.
void Synthesiser::Runs(const std::uint32_t* runs, std::size_t n, std::uint64_t total) {
  if (total > fillTo_ - used_ || total > maxSamples_ - produced_) {
    // Across a buffer end or up to the limit: run by run, so the limit stops at the same run.
    for (std::size_t i = 0; i < n; ++i) {
      Run(runs[i]);
      Toggle();
    }
    return;
  }
  const Pattern patterns[2] = {PatternOf(word_), PatternOf(LittleEndianWord(Toggled(level_)))};
  std::uint16_t* at = buffer_.get() + used_;
  for (std::size_t i = 0; i < n; ++i) {
    FillRun(at, runs[i], patterns[i % 2]);
    at += runs[i];
  }
  used_ += static_cast<std::size_t>(total);
  produced_ += total;
  if (used_ == fillTo_) Hand();
}

const Synthesiser::FrameRuns& Synthesiser::FrameOf(std::uint8_t byte) {
  const auto from = AccumulatorBits(accumulator_);
  FrameRuns* const ways = frames_.get() + std::size_t{byte} * kFrameWays;
  for (std::size_t w = 0; w < kFrameWays; ++w) {
    if (ways[w].from == from) return ways[w];
  }
  FrameRuns& entry = ways[frameVictim_[byte]];
  frameVictim_[byte] = static_cast<std::uint8_t>((frameVictim_[byte] + 1) % kFrameWays);
  double accumulator = accumulator_;
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < kFrameHalves; ++i) {
    // A short cycle, a long cycle, then bits 0 to 7, least significant first.
    const std::size_t cycle = i / 2;
    const bool isShort = cycle == 0 || (cycle >= 2 && ((byte >> (cycle - 2)) & 1) != 0);
    const std::uint64_t k = AdvanceHalfPeriod(accumulator, isShort ? shortHalf_ : longHalf_);
    // At most ceil(2 x 7 x kMaxSampleRate / 44100): well within 32 bits.
    entry.runs[i] = static_cast<std::uint32_t>(k);
    total += k;
  }
  entry.from = from;
  entry.after = accumulator;
  entry.total = total;
  return entry;
}

const Synthesiser::LeaderRuns& Synthesiser::Leader() {
  const auto from = AccumulatorBits(accumulator_);
  for (const LeaderRuns& leader : leaders_) {
    if (leader.from == from) return leader;
  }
  LeaderRuns& entry = leaders_[leaderVictim_];
  leaderVictim_ = (leaderVictim_ + 1) % kLeaderWays;
  entry.runs.clear();
  double accumulator = accumulator_;
  std::uint64_t total = 0;
  // Whole short cycles until the leader's own samples reach the lead-in's count.
  while (total < leadIn_) {
    for (int half = 0; half < 2; ++half) {
      const std::uint64_t k = AdvanceHalfPeriod(accumulator, shortHalf_);
      entry.runs.push_back(static_cast<std::uint32_t>(k));
      total += k;
    }
  }
  entry.from = from;
  entry.after = accumulator;
  entry.total = total;
  return entry;
}

void Synthesiser::Frame(std::uint8_t byte) {
  const FrameRuns& frame = FrameOf(byte);
  Runs(frame.runs.data(), frame.runs.size(), frame.total);
  accumulator_ = frame.after;
}

void Synthesiser::Block(const std::uint8_t* data, std::size_t size, bool fixChecksum) {
  SetLevel(kHighLevel);
  Run(leadIn_);
  Toggle();
  const LeaderRuns& leader = Leader();
  Runs(leader.runs.data(), leader.runs.size(), leader.total);
  accumulator_ = leader.after;

  const bool repair = fixChecksum && size >= 2 && size == BlockSize(data[1]);
  const std::uint8_t sum = repair ? Checksum(std::span(data + 2, size - kBlockOverhead)) : 0;
  for (std::size_t i = 0; i < size; ++i) Frame(repair && i + 1 == size ? sum : data[i]);

  // The trailing short cycle.
  std::uint32_t trailing[2];
  double accumulator = accumulator_;
  trailing[0] = static_cast<std::uint32_t>(AdvanceHalfPeriod(accumulator, shortHalf_));
  trailing[1] = static_cast<std::uint32_t>(AdvanceHalfPeriod(accumulator, shortHalf_));
  Runs(trailing, 2, std::uint64_t{trailing[0]} + trailing[1]);
  accumulator_ = accumulator;
  Run(gap_);
}

void Synthesiser::Finish() {
  if (used_ > 0) Hand();
}

}  // namespace tape

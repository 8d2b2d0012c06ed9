/*
 * Counts the samples of a tape's signal without producing any. Each block adds its lead-in,
 * leader, byte frames, trailing cycle and gap; all but the lead-in and gap pass through one
 * accumulator, which carries fractions of a sample from each half-period to the next, across
 * blocks too. Frame and Leader remember a total with the accumulator it leaves behind, so a hit
 * must restore both.
 */
#include "WaveLength.h"

#include <algorithm>

#include "M5Format.h"
#include "Signal.h"
#include "Synthesiser.h"

namespace tape {
namespace {

// Zero bits could not mark an unused entry: they are the accumulator 0 that the first block starts
// from.
constexpr std::uint64_t kUnused = 0x7FF8'0000'0000'0001;

}  // namespace

WaveLength::WaveLength(std::int32_t sampleRate) {
  // Comes before the cast, which would turn a negative rate into a large unsigned one.
  CheckSampleRate(sampleRate);
  const auto rate = static_cast<std::uint32_t>(sampleRate);
  // The same operations as the synthesiser's, so the same doubles.
  shortHalf_ = static_cast<double>(kShortHalfPeriodAtReference * rate) / double{kReferenceRate};
  longHalf_ = 2 * shortHalf_;
  leadIn_ = rate / 10;
  gap_ = rate / 10;
  // The gap is a tenth of the rate rounded half to even, while the lead-in is cut off: rate 15
  // gives a gap of 2 and a lead-in of 1, rate 25 gives 2 for both.
  const std::uint32_t tenths = rate % 10;
  if (tenths > 5 || (tenths == 5 && gap_ % 2 == 1)) ++gap_;
  frames_ = std::make_unique<Remembered[]>(256 * kWays);
  for (std::size_t i = 0; i < 256 * kWays; ++i) frames_[i].from = kUnused;
  for (Remembered& leader : leaders_) leader.from = kUnused;
}

std::uint64_t WaveLength::Frame(std::uint8_t byte) {
  const auto from = AccumulatorBits(accumulator_);
  Remembered* const ways = frames_.get() + std::size_t{byte} * kWays;
  for (std::size_t w = 0; w < kWays; ++w) {
    if (ways[w].from == from) {
      accumulator_ = ways[w].after;
      return ways[w].total;
    }
  }
  // No way matches, so the byte's four ways are replaced in turn.
  Remembered& entry = ways[frameVictim_[byte]];
  frameVictim_[byte] = static_cast<std::uint8_t>((frameVictim_[byte] + 1) % kWays);
  std::uint64_t total = 0;
  // At 44100 a short half-period is 7 samples: 'H' (0x48) has two 1 bits, so 3 short cycles of 14
  // and 7 long ones of 28 make 238.
  for (int cycle = 0; cycle < 10; ++cycle) {
    // A short cycle, a long cycle, then bits 0 to 7, least significant first.
    const bool isShort = cycle == 0 || (cycle >= 2 && ((byte >> (cycle - 2)) & 1) != 0);
    const double half = isShort ? shortHalf_ : longHalf_;
    total += AdvanceHalfPeriod(accumulator_, half);
    total += AdvanceHalfPeriod(accumulator_, half);
  }
  entry = {from, accumulator_, total};
  return total;
}

std::uint64_t WaveLength::Leader() {
  const auto from = AccumulatorBits(accumulator_);
  for (const Remembered& leader : leaders_) {
    if (leader.from == from) {
      accumulator_ = leader.after;
      return leader.total;
    }
  }
  Remembered& entry = leaders_[leaderVictim_];
  leaderVictim_ = (leaderVictim_ + 1) % kWays;
  std::uint64_t total = 0;
  // Adds whole cycles until the lead-in's length is reached, so it may overshoot: at 44100, 315
  // cycles of 14 make exactly 4410. At rate 0 the loop is not entered, where it could never end.
  while (total < leadIn_) {
    total += AdvanceHalfPeriod(accumulator_, shortHalf_);
    total += AdvanceHalfPeriod(accumulator_, shortHalf_);
  }
  entry = {from, accumulator_, total};
  return total;
}

void WaveLength::Block(const std::uint8_t* data, std::size_t size, bool fixChecksum) {
  samples_ += leadIn_;
  samples_ += Leader();
  // The test size >= 2 comes first because a lone type byte has no data[1] to read.
  const bool repair = fixChecksum && size >= 2 && size == BlockSize(data[1]);
  const std::uint8_t sum = repair ? Checksum(std::span(data + 2, size - kBlockOverhead)) : 0;
  for (std::size_t i = 0; i < size; ++i) samples_ += Frame(repair && i + 1 == size ? sum : data[i]);
  // The trailing short cycle, then the gap.
  samples_ += AdvanceHalfPeriod(accumulator_, shortHalf_);
  samples_ += AdvanceHalfPeriod(accumulator_, shortHalf_);
  samples_ += gap_;
}

std::uint64_t SynthesisedSamples(std::span<const std::uint8_t> tape, std::int32_t sampleRate,
                                 bool fixChecksum) {
  WaveLength length(sampleRate);
  std::size_t at = 0;
  while (at < tape.size()) {
    // A block cut short by the end of the tape counts what is there, as it is framed.
    const std::size_t whole = at + 1 < tape.size() ? BlockSize(tape[at + 1]) : 1;
    const std::size_t size = std::min(whole, tape.size() - at);
    length.Block(tape.data() + at, size, fixChecksum);
    at += size;
  }
  return length.Samples();
}

}  // namespace tape

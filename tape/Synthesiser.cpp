/*
 * Turns tape blocks into square-wave samples. Block drives the work: Frame and Cycle break each
 * byte into half-periods, HalfPeriodSamples sizes them, Run writes them at the current level, and
 * Hand passes a full buffer to the sink. The accumulator and the sample count carry over from
 * block to block, so blocks must come in tape order. Finish has to follow the last one, or the
 * samples still in the buffer never reach the sink.
 */
#include "tape/Synthesiser.h"

#include <algorithm>
#include <bit>
#include <string>
#include <utility>

#include "tape/Signal.h"

namespace tape {
namespace {

std::uint16_t LittleEndianWord(std::int16_t level) {
  const auto word = static_cast<std::uint16_t>(level);
  if constexpr (std::endian::native == std::endian::little) {
    return word;
  } else {
    return static_cast<std::uint16_t>((word >> 8) | (word << 8));
  }
}

}  // namespace

void CheckSampleRate(std::int32_t sampleRate) {
  if (sampleRate < 0 || sampleRate > kMaxSampleRate) {
    throw Error("The sample rate " + std::to_string(sampleRate) +
                " is outside the accepted range of 0 to " + std::to_string(kMaxSampleRate));
  }
}

// The accumulator stays above -1 and at most 0 between calls, carrying the rounding forward so
// that it does not add up. At 11025 a short half-period is 1.75 samples: successive calls give 2,
// 2, 2 and 1, leaving -0.25, -0.5, -0.75 and 0, exactly 7 samples in four.
std::uint64_t HalfPeriodSamples(double& accumulator, double length) {
  accumulator += length;
  std::uint64_t samples = 0;
  while (accumulator > 0) {
    accumulator -= 1;
    ++samples;
  }
  return samples;
}

Synthesiser::Synthesiser(std::int32_t sampleRate, Sink sink, Options options)
    : sink_(std::move(sink)),
      capacity_(std::max<std::size_t>(options.bufferSamples, 1)),
      maxSamples_(options.maxSamples) {
  CheckSampleRate(sampleRate);
  rate_ = static_cast<std::uint32_t>(sampleRate);
  // 7 x rate is an unsigned 32-bit product; the long half-period is exactly twice the short.
  shortHalf_ = static_cast<double>(kShortHalfPeriodAtReference * rate_) / double{kReferenceRate};
  longHalf_ = 2 * shortHalf_;
  // The array starts uninitialised; Hand passes on just the used_ samples that Run has filled.
  buffer_.reset(new std::uint16_t[capacity_]);
  SetLevel(kHighLevel);
}

void Synthesiser::SetLevel(std::int16_t level) {
  level_ = level;
  word_ = LittleEndianWord(level);
}

void Synthesiser::Hand() {
  sink_(reinterpret_cast<const std::uint8_t*>(buffer_.get()), used_ * sizeof(std::uint16_t));
  used_ = 0;
}

void Synthesiser::Run(std::uint64_t count) {
  // Written as a subtraction because produced_ never exceeds maxSamples_, while produced_ + count
  // could wrap. A run that is too long throws before any of it is written.
  if (count > maxSamples_ - produced_) {
    throw WaveTooLarge("The wave would be larger than the 4 GiB that a WAVE header can describe");
  }
  produced_ += count;
  while (count > 0) {
    const std::size_t n =
        static_cast<std::size_t>(std::min<std::uint64_t>(count, capacity_ - used_));
    std::fill_n(buffer_.get() + used_, n, word_);
    used_ += n;
    count -= n;
    // Emptying the buffer as soon as it is full keeps used_ below capacity_, so n is at least 1 on
    // each pass and the loop ends.
    if (used_ == capacity_) Hand();
  }
}

void Synthesiser::HalfPeriod(double length) {
  Run(HalfPeriodSamples(accumulator_, length));
  // Also after a half-period too short to get a sample of its own.
  Toggle();
}

void Synthesiser::Frame(std::uint8_t byte) {
  Cycle(shortHalf_);
  Cycle(longHalf_);
  for (int bit = 0; bit < 8; ++bit) Cycle((byte >> bit) & 1 ? shortHalf_ : longHalf_);
}

void Synthesiser::Block(const std::uint8_t* data, std::size_t size, bool fixChecksum) {
  const std::uint32_t leadIn = rate_ / 10;
  // Rounded to nearest, ties to even: 1102 at 11025, 1104 at 11035.
  std::uint32_t gap = rate_ / 10;
  const std::uint32_t tenths = rate_ % 10;
  if (tenths > 5 || (tenths == 5 && gap % 2 == 1)) ++gap;

  SetLevel(kHighLevel);
  Run(leadIn);
  Toggle();
  // Whole short cycles until the leader's own samples reach the lead-in's count.
  const std::uint64_t leaderStart = produced_;
  while (produced_ - leaderStart < leadIn) Cycle(shortHalf_);

  // The size test comes first because data[1] exists only from two bytes up.
  const bool repair = fixChecksum && size >= 2 && size == BlockSize(data[1]);
  std::uint8_t sum = 0;
  for (std::size_t i = 0; i < size; ++i) {
    std::uint8_t byte = data[i];
    // By the last byte, sum covers exactly the data bytes, since the loop has not yet added the
    // checksum.
    if (repair && i + 1 == size) byte = sum;
    // The type and length bytes are not summed.
    if (i >= 2) sum = static_cast<std::uint8_t>(sum + byte);
    Frame(byte);
  }

  Cycle(shortHalf_);
  // A cycle leaves the level as it found it, low since the toggle after the lead-in, so the gap is
  // held low.
  Run(gap);
}

void Synthesiser::Finish() {
  if (used_ > 0) Hand();
}

}  // namespace tape

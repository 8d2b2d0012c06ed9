// The "m5 to wave" signal generator. It sees tape blocks, not files: each block becomes its
// lead-in, leader, byte frames, trailing cycle and gap as 16-bit little-endian mono samples,
// gathered in its own buffer and handed to a sink a full buffer at a time, so the file writer,
// tests, benchmarks and fuzzers all drive the same code, from files or from memory.
//
// The samples a half-period gets (HalfPeriodSamples, and AdvanceHalfPeriod in closed form) are
// kept apart from writing them (the runs of one level that fill the buffer): the first carries
// the exactness of the signal, the second its speed.
//
// Speed: the accumulator is one long chain of dependent double operations, so computing it is
// what bounds the synthesis. But a byte frame's run lengths depend only on the byte and on the
// accumulator it starts from, and the leader's only on that accumulator; at the usual rates the
// accumulator takes a handful of values (only 0 at 44100). So each frame and leader is worked
// out once per starting accumulator, exactly as the step-by-step definition would, and
// remembered; later ones are looked up by the accumulator's bits and written as runs with
// 16-byte stores. A rate whose accumulator never repeats only loses the look-up.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "Errors.h"
#include "WaveHeader.h"

namespace tape {

// Throws a tape::Error naming the rate unless it lies in 0 to kMaxSampleRate.
void CheckSampleRate(std::int32_t sampleRate);

// The samples that the next half-period of length samples gets, given the half-period
// accumulator, which it advances: the smallest k with accumulator + length - k <= 0, each step
// one IEEE double operation.
std::uint64_t HalfPeriodSamples(double& accumulator, double length);

// The same samples and accumulator as HalfPeriodSamples, in a handful of operations whatever
// the length.
std::uint64_t AdvanceHalfPeriod(double& accumulator, double length);

// The accumulator's bits, the key under which frames and leaders are remembered.
std::uint64_t AccumulatorBits(double accumulator);

// The samples would outgrow what a WAVE header can describe.
class WaveTooLarge : public Error {
 public:
  using Error::Error;
};

class Synthesiser {
 public:
  // Receives samples as little-endian bytes; the data stays valid only during the call.
  using Sink = std::function<void(const std::uint8_t* data, std::size_t size)>;

  struct Options {
    // Samples gathered before the sink is called (256 KiB of output).
    std::size_t bufferSamples = 128 * 1024;
    // Block throws WaveTooLarge rather than produce more samples than this in all.
    std::uint64_t maxSamples = kMaxWaveSamples;
    // Samples gathered before the first hand-over, at most bufferSamples (0: bufferSamples). A
    // writer that puts a header ahead of the samples makes the first one shorter by it, so that
    // every later hand-over lands on a whole buffer of the file: a write that starts inside a
    // page costs the file system far more than the copy.
    std::size_t firstBufferSamples = 0;
  };

  // sampleRate is checked as CheckSampleRate does.
  Synthesiser(std::int32_t sampleRate, Sink sink, Options options);
  Synthesiser(std::int32_t sampleRate, Sink sink) : Synthesiser(sampleRate, std::move(sink), {}) {}

  // The signal of one block: its bytes in tape order, type byte first. With fixChecksum, a whole
  // block (size == BlockSize(data[1])) has its last byte replaced by the sum of its data bytes;
  // a block cut short by the end of the tape is framed as it is, whatever its size.
  void Block(const std::uint8_t* data, std::size_t size, bool fixChecksum);

  // Hands what the buffer holds to the sink. Call it after the last block.
  void Finish();

  // Samples produced so far, whether handed on yet or not.
  std::uint64_t Samples() const { return produced_; }

 private:
  // Half-periods of a byte frame: 10 cycles.
  static constexpr std::size_t kFrameHalves = 20;
  static constexpr std::size_t kFrameWays = 4;
  static constexpr std::size_t kLeaderWays = 4;
  // Samples a run may write beyond its end, overwritten by the next run or never handed on.
  static constexpr std::size_t kSlack = 16;

  // The runs of a sequence of half-periods, for the accumulator it starts from.
  struct Remembered {
    std::uint64_t from;  // the accumulator's bits; a NaN, which it never is, while unused
    double after;
    std::uint64_t total;
  };
  struct FrameRuns : Remembered {
    std::array<std::uint32_t, kFrameHalves> runs;
  };
  struct LeaderRuns : Remembered {
    std::vector<std::uint32_t> runs;
  };

  void Run(std::uint64_t count);
  void Runs(const std::uint32_t* runs, std::size_t n, std::uint64_t total);
  const FrameRuns& FrameOf(std::uint8_t byte);
  const LeaderRuns& Leader();
  void Frame(std::uint8_t byte);
  void SetLevel(std::int16_t level);
  void Toggle() { SetLevel(level_ == kHighLevel ? kLowLevel : kHighLevel); }
  void Hand();

  std::uint32_t rate_;
  std::uint32_t leadIn_;
  std::uint32_t gap_;
  double shortHalf_;
  double longHalf_;
  Sink sink_;
  std::size_t capacity_;
  // Where the buffer being filled is handed on: shorter than capacity_ only for the first.
  std::size_t fillTo_;
  std::uint64_t maxSamples_;
  std::unique_ptr<std::uint16_t[]> buffer_;
  std::size_t used_ = 0;
  std::uint64_t produced_ = 0;
  double accumulator_ = 0;
  std::int16_t level_ = kHighLevel;
  // level_ as it lies in the buffer: little-endian whatever the host.
  std::uint16_t word_ = 0;
  // kFrameWays entries for each byte value, and a way to replace next for each.
  std::unique_ptr<FrameRuns[]> frames_;
  std::array<std::uint8_t, 256> frameVictim_{};
  std::array<LeaderRuns, kLeaderWays> leaders_;
  std::size_t leaderVictim_ = 0;
};

}  // namespace tape

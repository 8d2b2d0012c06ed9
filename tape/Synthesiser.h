// The "m5 to wave" signal generator. It sees tape blocks, not files: each block becomes its
// lead-in, leader, byte frames, trailing cycle and gap as 16-bit little-endian mono samples,
// gathered in its own buffer and handed to a sink a full buffer at a time, so the file writer,
// tests, benchmarks and fuzzers all drive the same code, from files or from memory.
//
// The samples a half-period gets (HalfPeriodSamples) are kept apart from writing them (the
// runs of one level that fill the buffer): the first carries the exactness of the signal, the
// second its speed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

#include "tape/Errors.h"
#include "tape/WaveHeader.h"

namespace tape {

// Throws a tape::Error naming the rate unless it lies in 0 to kMaxSampleRate.
void CheckSampleRate(std::int32_t sampleRate);

// The samples that the next half-period of length samples gets, given the half-period
// accumulator, which it advances: the smallest k with accumulator + length - k <= 0, each step
// one IEEE double operation.
std::uint64_t HalfPeriodSamples(double& accumulator, double length);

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
  void Run(std::uint64_t count);
  void HalfPeriod(double length);
  void Cycle(double length) {
    HalfPeriod(length);
    HalfPeriod(length);
  }
  void Frame(std::uint8_t byte);
  void SetLevel(std::int16_t level);
  void Toggle() { SetLevel(level_ == kHighLevel ? kLowLevel : kHighLevel); }
  void Hand();

  std::uint32_t rate_;
  double shortHalf_;
  double longHalf_;
  Sink sink_;
  std::size_t capacity_;
  std::uint64_t maxSamples_;
  std::unique_ptr<std::uint16_t[]> buffer_;
  std::size_t used_ = 0;
  std::uint64_t produced_ = 0;
  double accumulator_ = 0;
  std::int16_t level_ = kHighLevel;
  // level_ as it lies in the buffer: little-endian whatever the host.
  std::uint16_t word_ = 0;
};

}  // namespace tape

// "m5 to wave" on any tape at any sample rate. The first bytes choose the options and the
// rate, small ones mostly so that a run stays quick; the rest is the tape.
//
// Properties: every sample is full scale, high or low; the samples do not depend on how the
// synthesiser's buffer is sized; past a sample limit it hands nothing beyond the limit on;
// when the wave is small enough to write, the file M5ToWave writes is a header whose size
// fields match the file and whose rate fields match the rate, then those same samples, and it
// equals a plain rendering of the signal. A rate out of range is refused before any file is
// created.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "CasFormat.h"
#include "Errors.h"
#include "FuzzSupport.h"
#include "LittleEndian.h"
#include "Signal.h"
#include "StageFeeding.h"
#include "SynthesisReference.h"
#include "Synthesiser.h"
#include "TapeConvert.h"

namespace {

using fuzz::Bytes;
using fuzz::Check;
using testing_support::ReadLe16;
using testing_support::ReadLe32;
using testing_support::Synthesised;

// Bigger tapes add nothing that smaller ones do not reach, only time.
constexpr std::size_t kMaxTape = 1200;
// Waves up to a megabyte are written and compared in full.
constexpr std::uint64_t kMaxSamples = 512 * 1024;

// The tape cut into blocks as the file reader cuts it: the last may be cut short.
Synthesised Synthesise(const Bytes& tape, std::int32_t rate, bool fix, std::size_t bufferSamples,
                       std::uint64_t maxSamples) {
  Synthesised out = testing_support::Synthesise(
      tape, rate, fix, tape::Synthesiser::Options{bufferSamples, maxSamples});
  if (!out.tooLarge) {
    Check(out.samples.size() == 2 * out.counted, "Samples() counts what was handed on");
  }
  Check(out.samples.size() <= 2 * maxSamples, "no more than the limit is handed on");
  return out;
}

void CheckFullScale(const std::uint8_t* samples, std::size_t size) {
  Check(size % 2 == 0, "whole samples");
  for (std::size_t i = 0; i < size; i += 2) {
    const bool high = samples[i] == 0xFF && samples[i + 1] == 0x7F;
    const bool low = samples[i] == 0x00 && samples[i + 1] == 0x80;
    if (!high && !low) fuzz::Fail("sample " + std::to_string(i / 2) + " is not full scale");
  }
}

bool IsPrefix(const Bytes& shorter, const Bytes& longer) {
  return shorter.size() <= longer.size() &&
         std::equal(shorter.begin(), shorter.end(), longer.begin());
}

void CheckHeader(const Bytes& wave, std::uint32_t rate) {
  Check(wave.size() >= 44, "the wave has its header");
  Check(std::memcmp(wave.data(), "RIFF", 4) == 0, "RIFF");
  Check(ReadLe32(wave, 4) == wave.size() - 8, "the RIFF size is the file size less 8");
  Check(std::memcmp(wave.data() + 8, "WAVEfmt ", 8) == 0, "WAVEfmt ");
  Check(ReadLe32(wave, 16) == 16 && ReadLe16(wave, 20) == 1 && ReadLe16(wave, 22) == 1,
        "a PCM mono format chunk");
  Check(ReadLe32(wave, 24) == rate, "the rate field is the rate");
  Check(ReadLe32(wave, 28) == 2 * rate, "bytes per second are twice the rate");
  Check(ReadLe16(wave, 32) == 2 && ReadLe16(wave, 34) == 16, "16-bit frames");
  Check(std::memcmp(wave.data() + 36, "data", 4) == 0, "data");
  Check(ReadLe32(wave, 40) == wave.size() - 44, "the data size is the file size less 44");
}

void OutOfRange(std::int32_t rate, const Bytes& tape) {
  const std::string source = fuzz::ScratchDir() + "/in.m5";
  const std::string destination = fuzz::ScratchDir() + "/refused.wav";
  testing_support::WriteFile(source, tape);
  std::string message;
  try {
    tape::M5ToWave(source, destination, true, rate);
  } catch (const tape::Error& e) {
    message = e.what();
  }
  Check(message == "The sample rate " + std::to_string(rate) +
                       " is outside the accepted range of 0 to 613566756",
        "a rate out of range is refused by name");
  Check(!testing_support::FileExists(destination), "nothing is created for a rate out of range");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input input(data, size);
  const std::uint8_t options = input.Byte();
  const bool fix = (options & 1) != 0;
  const std::uint32_t raw = input.U32();
  const std::size_t bufferSamples = 1 + input.Byte() * 61u;
  const Bytes tape = input.Rest(kMaxTape);

  std::int32_t rate = 0;
  switch ((options >> 1) & 7) {
    case 0:  // any 32-bit number: mostly out of range
      rate = static_cast<std::int32_t>(raw);
      if (rate < 0 || rate > tape::kMaxSampleRate) {
        OutOfRange(rate, tape);
        return 0;
      }
      break;
    case 1:
      rate = static_cast<std::int32_t>(raw % (tape::kMaxSampleRate + 1u));
      break;
    case 2:
    case 3:
      rate = static_cast<std::int32_t>(raw % 100001);
      break;
    default:  // below 6300 half-periods can get no sample at all
      rate = static_cast<std::int32_t>(raw % 8192);
      break;
  }

  const Synthesised big = Synthesise(tape, rate, fix, 128 * 1024, kMaxSamples);
  const Synthesised odd = Synthesise(tape, rate, fix, bufferSamples, kMaxSamples);
  CheckFullScale(big.samples.data(), big.samples.size());
  Check(big.tooLarge == odd.tooLarge, "the limit does not depend on the buffer");
  if (big.tooLarge) {
    // Each handed on what its buffer held when the limit was reached.
    Check(IsPrefix(big.samples, odd.samples) || IsPrefix(odd.samples, big.samples),
          "the buffer size changes no sample");
    return 0;
  }
  Check(odd.samples == big.samples, "the buffer size changes no sample");

  // A limit of exactly the samples needed passes; one fewer stops before handing it on.
  const std::uint64_t total = big.samples.size() / 2;
  Check(!Synthesise(tape, rate, fix, bufferSamples, total).tooLarge, "the limit itself fits");
  if (total > 0) {
    const Synthesised cut = Synthesise(tape, rate, fix, bufferSamples, total - 1);
    Check(cut.tooLarge, "one sample past the limit is refused");
    Check(IsPrefix(cut.samples, big.samples), "what was handed on before the limit is right");
  }

  // A source that begins as a MAME cassette image is read without its 16-byte header.
  const Bytes blocks = tape::StartsAsCas(tape)
                           ? Bytes(tape.begin() + static_cast<std::ptrdiff_t>(
                                                      std::min(tape.size(), tape::kCasHeaderSize)),
                                   tape.end())
                           : tape;
  const Synthesised expected =
      blocks.size() == tape.size() ? big : Synthesise(blocks, rate, fix, 128 * 1024, kMaxSamples);
  if (expected.tooLarge) return 0;

  const std::string source = fuzz::ScratchDir() + "/in.m5";
  const std::string destination = fuzz::ScratchDir() + "/out.wav";
  testing_support::WriteFile(source, tape);
  tape::M5ToWave(source, destination, fix, rate);
  const Bytes wave = testing_support::ReadFile(destination);
  CheckHeader(wave, static_cast<std::uint32_t>(rate));
  Check(wave.size() == 44 + expected.samples.size() &&
            std::equal(expected.samples.begin(), expected.samples.end(), wave.begin() + 44),
        "the file holds the synthesised samples");
  Check(wave == reference::Wave(blocks, static_cast<std::uint32_t>(rate), fix),
        "the wave is the plain rendering of the signal");
  Check(testing_support::ReadFile(source) == tape, "the source is unchanged");
  return 0;
}

// A second, deliberately plain rendering of the tape-to-wave signal, written from its
// definition one sample at a time, so that the engine's output can be compared with it byte
// for byte. It shares only the block layout (M5Format.h) with the engine.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <span>

#include "LittleEndian.h"
#include "M5Format.h"
#include "RandomTapes.h"
#include "TestFiles.h"

namespace reference {

using testing_support::Bytes;

// The whole WAVE file for the tape at rate.
inline Bytes Wave(std::span<const std::uint8_t> tape, std::uint32_t rate, bool fixChecksum) {
  Bytes wave(44, 0);
  const double shortHalf = static_cast<double>(static_cast<std::uint32_t>(7u * rate)) / 44100.0;
  const double longHalf = shortHalf * 2.0;
  double accumulator = 0.0;
  std::int16_t level = 32767;

  auto sample = [&] { testing_support::AppendLe16(wave, static_cast<std::uint16_t>(level)); };
  auto toggle = [&] { level = level == 32767 ? -32768 : 32767; };
  auto half = [&](double length) {
    accumulator += length;
    while (accumulator > 0) {
      sample();
      accumulator -= 1;
    }
    toggle();
  };
  auto cycle = [&](double length) {
    half(length);
    half(length);
  };
  auto frame = [&](std::uint8_t byte) {
    cycle(shortHalf);
    cycle(longHalf);
    for (int bit = 0; bit < 8; ++bit) cycle((byte >> bit) & 1 ? shortHalf : longHalf);
  };

  const std::uint32_t leadIn = rate / 10;
  const auto gap = static_cast<std::uint32_t>(std::nearbyint(rate / 10.0));  // ties to even

  for (const tape::BlockView& block : tape::SplitBlocks(tape)) {
    level = 32767;
    for (std::uint32_t i = 0; i < leadIn; ++i) sample();
    toggle();
    const std::size_t leaderStart = wave.size();
    while ((wave.size() - leaderStart) / 2 < leadIn) cycle(shortHalf);

    // A block cut short has no checksum to repair.
    const std::size_t checksumAt = block.Whole() ? block.bytes.size() - 1 : block.bytes.size();
    for (std::size_t i = 0; i < block.bytes.size(); ++i) {
      frame(fixChecksum && i == checksumAt ? tape::Checksum(block.Data()) : block.bytes[i]);
    }
    cycle(shortHalf);
    for (std::uint32_t i = 0; i < gap; ++i) sample();
  }

  const Bytes fixed = {'R', 'I', 'F', 'F', 0, 0, 0,  0, 'W', 'A', 'V', 'E', 'f', 'm',
                       't', ' ', 16,  0,   0, 0, 1,  0, 1,   0,   0,   0,   0,   0,
                       0,   0,   0,   0,   2, 0, 16, 0, 'd', 'a', 't', 'a'};
  std::copy(fixed.begin(), fixed.end(), wave.begin());
  testing_support::PutLe32(wave, 4, static_cast<std::uint32_t>(wave.size() - 8));
  testing_support::PutLe32(wave, 24, rate);
  testing_support::PutLe32(wave, 28, rate * 2);
  testing_support::PutLe32(wave, 40, static_cast<std::uint32_t>(wave.size() - 44));
  return wave;
}

// The name tests already use for testing_support::AnyTape.
inline Bytes RandomTape(std::mt19937& random, int maxBlocks, int maxData) {
  return testing_support::AnyTape(random, static_cast<std::size_t>(maxBlocks),
                                  static_cast<std::size_t>(maxData));
}

}  // namespace reference

// A second, deliberately plain rendering of the tape-to-wave signal, written from its
// definition one sample at a time with nothing shared with the engine, so that the engine's
// output can be compared with it byte for byte.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <random>
#include <vector>

#include "M5Format.h"
#include "Signal.h"
#include "Synthesiser.h"

namespace reference {

using Bytes = std::vector<std::uint8_t>;

// The whole WAVE file for the tape at rate.
inline Bytes Wave(const Bytes& tape, std::uint32_t rate, bool fixChecksum) {
  Bytes wave(44, 0);
  const double shortHalf = static_cast<double>(static_cast<std::uint32_t>(7u * rate)) / 44100.0;
  const double longHalf = shortHalf * 2.0;
  double accumulator = 0.0;
  std::int16_t level = 32767;

  auto sample = [&] {
    const auto word = static_cast<std::uint16_t>(level);
    wave.push_back(static_cast<std::uint8_t>(word & 0xFF));
    wave.push_back(static_cast<std::uint8_t>(word >> 8));
  };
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

  std::size_t position = 0;
  while (position < tape.size()) {
    // A lone type byte at the end has no length byte, hence no checksum position either.
    const bool hasLength = position + 1 < tape.size();
    const std::size_t length = !hasLength                ? 1
                               : tape[position + 1] == 0 ? 259
                                                         : tape[position + 1] + 3;
    const std::size_t end = std::min(position + length, tape.size());
    const bool whole = hasLength && end - position == length;

    level = 32767;
    for (std::uint32_t i = 0; i < leadIn; ++i) sample();
    toggle();
    const std::size_t leaderStart = wave.size();
    while ((wave.size() - leaderStart) / 2 < leadIn) cycle(shortHalf);

    std::uint8_t sum = 0;
    for (std::size_t i = position; i < end; ++i) {
      std::uint8_t byte = tape[i];
      if (fixChecksum && whole && i == end - 1) byte = sum;
      if (i >= position + 2) sum = static_cast<std::uint8_t>(sum + byte);
      frame(byte);
    }
    cycle(shortHalf);
    for (std::uint32_t i = 0; i < gap; ++i) sample();
    position = end;
  }

  auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) wave[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  const Bytes fixed = {'R', 'I', 'F', 'F', 0, 0, 0,  0, 'W', 'A', 'V', 'E', 'f', 'm',
                       't', ' ', 16,  0,   0, 0, 1,  0, 1,   0,   0,   0,   0,   0,
                       0,   0,   0,   0,   2, 0, 16, 0, 'd', 'a', 't', 'a'};
  std::copy(fixed.begin(), fixed.end(), wave.begin());
  put32(4, static_cast<std::uint32_t>(wave.size() - 8));
  put32(24, rate);
  put32(28, rate * 2);
  put32(40, static_cast<std::uint32_t>(wave.size() - 44));
  return wave;
}

// A tape of random blocks: any type byte, any length byte (0 included), checksums right or
// wrong, and now and then a last block cut short.
inline Bytes RandomTape(std::mt19937& random, int maxBlocks, int maxLength) {
  std::uniform_int_distribution<int> byteValue(0, 255);
  std::uniform_int_distribution<int> blocks(0, maxBlocks);
  std::uniform_int_distribution<int> length(1, maxLength);
  const std::uint8_t types[] = {'H', 'D', 'H', 'D', 0x00, 0xFF};
  Bytes tape;
  std::size_t last = 0;
  for (int b = blocks(random); b > 0; --b) {
    last = tape.size();
    const std::uint8_t type = random() % 3 == 0 ? static_cast<std::uint8_t>(byteValue(random))
                                                : types[random() % std::size(types)];
    const int l = random() % 16 == 0 ? 256 : length(random);
    tape.push_back(type);
    tape.push_back(static_cast<std::uint8_t>(l));
    std::uint8_t sum = 0;
    for (int i = 0; i < l; ++i) {
      const auto byte = static_cast<std::uint8_t>(byteValue(random));
      sum = static_cast<std::uint8_t>(sum + byte);
      tape.push_back(byte);
    }
    tape.push_back(random() % 2 ? sum : static_cast<std::uint8_t>(byteValue(random)));
  }
  if (!tape.empty() && random() % 3 == 0) {
    // Keeps from the lone type byte up to all but the checksum of the last block.
    tape.resize(last + 1 + random() % (tape.size() - last - 1));
  }
  return tape;
}

// Feeds a tape held in memory to the real synthesiser block by block, the last block cut short
// where the tape ends, as M5ToWave reads it from a file.
inline void FeedTape(tape::Synthesiser& synthesiser, const Bytes& tape, bool fixChecksum) {
  for (std::size_t at = 0; at < tape.size();) {
    const std::size_t whole = at + 1 < tape.size() ? tape::BlockSize(tape[at + 1]) : 1;
    const std::size_t size = std::min(whole, tape.size() - at);
    synthesiser.Block(tape.data() + at, size, fixChecksum);
    at += size;
  }
}

}  // namespace reference

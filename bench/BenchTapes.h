// The inputs every benchmark shares: a tape of realistic size, 64 KiB of blocks of random
// lengths and contents, and what "m5 to wave" and the first stages of "wave to m5" make of it,
// built in memory once per rate.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <random>
#include <span>
#include <vector>

#include "BlockExtractor.h"
#include "Demodulator.h"
#include "Framer.h"
#include "M5Format.h"
#include "Signal.h"
#include "Stages.h"
#include "Synthesiser.h"
#include "WaveHeader.h"

namespace bench {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::size_t kTapeBytes = 64 * 1024;

// Whole blocks of any length byte (0 included) until the tape holds at least size bytes: type
// "H" or "D", random data and the right checksum, so that a round trip gives the tape back.
inline Bytes RandomTape(std::size_t size, std::uint32_t seed = 1) {
  std::mt19937 random(seed);
  Bytes tape;
  while (tape.size() < size) {
    tape.push_back(random() % 2 ? tape::kHeaderBlockType : tape::kDataBlockType);
    const auto length = static_cast<std::uint8_t>(random());
    tape.push_back(length);
    std::uint8_t sum = 0;
    for (std::size_t i = 3; i < tape::BlockSize(length); ++i) {
      const auto byte = static_cast<std::uint8_t>(random());
      sum = static_cast<std::uint8_t>(sum + byte);
      tape.push_back(byte);
    }
    tape.push_back(sum);
  }
  return tape;
}

inline const Bytes& Tape() {
  static const Bytes tape = RandomTape(kTapeBytes);
  return tape;
}

// Feeds the tape to a synthesiser a block at a time, as the file reader cuts it.
inline void SynthesiseTape(tape::Synthesiser& synthesiser, const Bytes& tape, bool fixChecksum) {
  for (std::size_t at = 0; at < tape.size();) {
    const std::size_t size = tape::BlockSize(tape[at + 1]);
    synthesiser.Block(tape.data() + at, size, fixChecksum);
    at += size;
  }
  synthesiser.Finish();
}

// The WAVE file of the tape at rate, header included.
inline const Bytes& Wave(std::int32_t rate) {
  static std::map<std::int32_t, Bytes> waves;
  Bytes& wave = waves[rate];
  if (wave.empty()) {
    wave.resize(tape::kWaveHeaderSize);
    tape::Synthesiser synthesiser(rate, [&wave](const std::uint8_t* data, std::size_t size) {
      wave.insert(wave.end(), data, data + size);
    });
    SynthesiseTape(synthesiser, Tape(), false);
    const auto header = tape::WaveHeader(static_cast<std::uint32_t>(rate), wave.size());
    std::copy(header.begin(), header.end(), wave.begin());
  }
  return wave;
}

// Feeds input through a stage in chunks of the given size.
template <typename Stage>
Bytes Run(Stage&& stage, std::span<const std::uint8_t> input, std::size_t chunk) {
  Bytes output;
  for (std::size_t i = 0; i < input.size(); i += chunk) {
    stage.Feed(input.subspan(i, std::min(chunk, input.size() - i)), output);
  }
  stage.Finish(output);
  return output;
}

// The bit file and the byte file of the tape's recording at rate.
inline const Bytes& BitFile(std::int32_t rate) {
  static std::map<std::int32_t, Bytes> files;
  auto [it, added] = files.try_emplace(rate);
  if (added) it->second = Run(tape::Demodulator(false), Wave(rate), tape::kChunkBytes);
  return it->second;
}

inline const Bytes& ByteFile(std::int32_t rate) {
  static std::map<std::int32_t, Bytes> files;
  auto [it, added] = files.try_emplace(rate);
  if (added) it->second = Run(tape::Framer(), BitFile(rate), tape::kChunkBytes);
  return it->second;
}

}  // namespace bench

// The inputs every benchmark shares: a tape of realistic size, 64 KiB of blocks of random
// lengths and contents, and what "m5 to wave" and the first stages of "wave to m5" make of it,
// built in memory once per rate.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <random>
#include <span>
#include <utility>

#include "BlockExtractor.h"
#include "Demodulator.h"
#include "Framer.h"
#include "RandomTapes.h"
#include "StageFeeding.h"
#include "Stages.h"
#include "Synthesiser.h"
#include "WaveHeader.h"

namespace bench {

using testing_support::Bytes;

inline constexpr std::size_t kTapeBytes = 64 * 1024;

// Whole "H" and "D" blocks of 1 to 256 data bytes with the right checksums, until the tape
// holds at least size bytes, so that a round trip gives the tape back.
inline Bytes RandomTape(std::size_t size, std::uint32_t seed = 1) {
  std::mt19937 random(seed);
  return testing_support::WellFormedTape(random, size);
}

inline const Bytes& Tape() {
  static const Bytes tape = RandomTape(kTapeBytes);
  return tape;
}

// Feeds the tape to a synthesiser a block at a time, as the file reader cuts it.
inline void SynthesiseTape(tape::Synthesiser& synthesiser, const Bytes& tape, bool fixChecksum) {
  testing_support::FeedTape(synthesiser, tape, fixChecksum);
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

// Feeds input through a stage in the chunks the file stages read.
template <typename Stage>
Bytes Run(Stage&& stage, std::span<const std::uint8_t> input) {
  return testing_support::FeedInChunks(std::forward<Stage>(stage), input, tape::kChunkBytes);
}

// The bit file and the byte file of the tape's recording at rate.
inline const Bytes& BitFile(std::int32_t rate) {
  static std::map<std::int32_t, Bytes> files;
  auto [it, added] = files.try_emplace(rate);
  if (added) it->second = Run(tape::Demodulator(false), Wave(rate));
  return it->second;
}

inline const Bytes& ByteFile(std::int32_t rate) {
  static std::map<std::int32_t, Bytes> files;
  auto [it, added] = files.try_emplace(rate);
  if (added) it->second = Run(tape::Framer(), BitFile(rate));
  return it->second;
}

}  // namespace bench

// The file stages read their sources a stretch at a time and hand each stretch on in chunks;
// the last stage also gives back the memory of what it has scanned. Sources several stretches
// long, ending inside a stretch, on its edge and one byte short of it, give the same output as
// the stage fed the whole source from memory.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "BlockExtractor.h"
#include "Demodulator.h"
#include "Framer.h"
#include "LittleEndian.h"
#include "StageFeeding.h"
#include "Stages.h"
#include "TestFiles.h"

namespace {

using testing_support::Bytes;
using testing_support::FeedWhole;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

// A square wave whose cycles straddle both of the demodulator's limits, cut to size bytes.
Bytes SquareWave(std::mt19937& random, std::size_t size) {
  std::uniform_int_distribution<int> halfPeriod(4, 24);
  std::vector<std::int16_t> samples;
  while (2 * samples.size() < size) {
    samples.insert(samples.end(), halfPeriod(random), std::int16_t{-20000});
    samples.insert(samples.end(), halfPeriod(random), std::int16_t{20000});
  }
  Bytes bytes = testing_support::SampleBytes(samples);
  bytes.resize(size);
  return bytes;
}

Bytes RandomBytes(std::mt19937& random, std::size_t size) {
  Bytes bytes(size);
  for (std::uint8_t& byte : bytes) byte = static_cast<std::uint8_t>(random());
  return bytes;
}

TEST(FileStagesTest, LongSourcesGiveWhatTheStageGivesFedWhole) {
  using Path = const std::string&;
  struct Stage {
    const char* name;
    std::function<Bytes(std::mt19937&, std::size_t)> source;
    std::function<Bytes(const Bytes&)> fedWhole;
    std::function<void(Path, Path)> file;
  } stages[] = {
      {"demodulator", SquareWave,
       [](const Bytes& in) { return FeedWhole(tape::Demodulator(false), in); },
       [](Path in, Path out) { tape::WaveToBits(in, out, false); }},
      {"inverted demodulator", SquareWave,
       [](const Bytes& in) { return FeedWhole(tape::Demodulator(true), in); },
       [](Path in, Path out) { tape::WaveToBits(in, out, true); }},
      {"framer", RandomBytes, [](const Bytes& in) { return FeedWhole(tape::Framer(), in); },
       [](Path in, Path out) { tape::BitsToBytes(in, out); }},
      // Random bytes hold an "H" or "D" every 128 bytes or so: blocks of every length, many
      // across the edges of chunks and stretches.
      {"block extractor", RandomBytes,
       [](const Bytes& in) { return FeedWhole(tape::BlockExtractor(), in); },
       [](Path in, Path out) { tape::BytesToTape(in, out); }},
  };
  const std::size_t sizes[] = {3 * tape::kReadBytes + 12345, 2 * tape::kReadBytes,
                               tape::kReadBytes - 1, tape::kChunkBytes + 1};
  std::mt19937 random(20261218);
  TempDir dir;
  for (const Stage& stage : stages) {
    for (const std::size_t size : sizes) {
      const Bytes source = stage.source(random, size);
      const Bytes expected = stage.fedWhole(source);
      ASSERT_GT(expected.size(), size / 1000) << stage.name << ", " << size << " bytes";
      WriteFile(dir / "in", source);
      stage.file(dir / "in", dir / "out");
      EXPECT_EQ(ReadFile(dir / "out"), expected) << stage.name << ", " << size << " bytes";
    }
  }
}

}  // namespace

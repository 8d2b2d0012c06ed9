// "wave to m5" from memory: the three streaming stages on a recording that "m5 to wave" made
// at 44100 samples per second from a random tape of about 64 KiB, fed in the 16384-byte chunks
// the file stages read. Rates are bytes of each benchmark's own input per second; for the
// whole pipeline and for stage 1 that is the WAVE recording.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "tape/BlockExtractor.h"
#include "tape/Demodulator.h"
#include "tape/Framer.h"
#include "tape/Signal.h"
#include "tape/TapeConvert.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes RandomTape() {
  std::mt19937 random(1);
  Bytes tape;
  while (tape.size() < 64 * 1024) {
    const std::uint8_t length = static_cast<std::uint8_t>(random());
    tape.push_back(tape.empty() ? 'H' : 'D');
    tape.push_back(length);
    for (std::size_t i = 2; i < tape::BlockSize(length); ++i) {
      tape.push_back(static_cast<std::uint8_t>(random()));
    }
  }
  return tape;
}

Bytes Recording() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/tallowin-bench-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  const std::filesystem::path dir = pattern;
  const Bytes tape = RandomTape();
  {
    std::ofstream out(dir / "tape.m5", std::ios::binary);
    out.write(reinterpret_cast<const char*>(tape.data()),
              static_cast<std::streamsize>(tape.size()));
  }
  tape::M5ToWave(dir / "tape.m5", dir / "tape.wav", false, 44100);
  std::ifstream in(dir / "tape.wav", std::ios::binary);
  Bytes wave{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::filesystem::remove_all(dir);
  return wave;
}

const Bytes& Wave() {
  static const Bytes wave = Recording();
  return wave;
}

template <typename Stage>
Bytes Run(Stage& stage, const Bytes& input) {
  Bytes output;
  for (std::size_t i = 0; i < input.size(); i += tape::kChunkBytes) {
    stage.Feed(std::span(input).subspan(i, std::min(tape::kChunkBytes, input.size() - i)), output);
  }
  stage.Finish(output);
  return output;
}

Bytes BitFile() {
  tape::Demodulator demodulator(false);
  return Run(demodulator, Wave());
}

Bytes ByteFile() {
  tape::Framer framer;
  return Run(framer, BitFile());
}

void BM_Pipeline(benchmark::State& state) {
  const Bytes& wave = Wave();
  for (auto _ : state) {
    tape::Demodulator demodulator(false);
    tape::Framer framer;
    tape::BlockExtractor extractor;
    Bytes tape = Run(extractor, Run(framer, Run(demodulator, wave)));
    benchmark::DoNotOptimize(tape.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * wave.size()));
}

void BM_Demodulator(benchmark::State& state) {
  const Bytes& wave = Wave();
  for (auto _ : state) {
    tape::Demodulator demodulator(false);
    Bytes bits = Run(demodulator, wave);
    benchmark::DoNotOptimize(bits.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * wave.size()));
}

void BM_Framer(benchmark::State& state) {
  const Bytes bitFile = BitFile();
  for (auto _ : state) {
    tape::Framer framer;
    Bytes bytes = Run(framer, bitFile);
    benchmark::DoNotOptimize(bytes.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bitFile.size()));
}

void BM_BlockExtractor(benchmark::State& state) {
  const Bytes byteFile = ByteFile();
  for (auto _ : state) {
    tape::BlockExtractor extractor;
    Bytes tape = Run(extractor, byteFile);
    benchmark::DoNotOptimize(tape.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * byteFile.size()));
}

BENCHMARK(BM_Pipeline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Demodulator)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Framer)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BlockExtractor)->Unit(benchmark::kMicrosecond);

}  // namespace

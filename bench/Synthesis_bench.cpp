// Speed of the tape-to-wave synthesis into memory, in bytes of WAVE output per second, on a
// 64 KiB tape of random blocks at the rates the window offers.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "tape/Signal.h"
#include "tape/Synthesiser.h"

namespace {

std::vector<std::uint8_t> RandomTape(std::size_t size) {
  std::mt19937 random(1);
  std::vector<std::uint8_t> tape;
  while (tape.size() < size) {
    tape.push_back(random() % 2 ? 'H' : 'D');
    const auto length = static_cast<std::uint8_t>(random());
    tape.push_back(length);
    for (std::size_t i = 2; i < tape::BlockSize(length); ++i) {
      tape.push_back(static_cast<std::uint8_t>(random()));
    }
  }
  return tape;
}

void BM_Synthesis(benchmark::State& state) {
  static const std::vector<std::uint8_t> tape = RandomTape(64 * 1024);
  const auto rate = static_cast<std::int32_t>(state.range(0));
  std::uint64_t bytes = 0;
  for (auto _ : state) {
    tape::Synthesiser synthesiser(rate, [&bytes](const std::uint8_t* data, std::size_t size) {
      benchmark::DoNotOptimize(data);
      bytes += size;
    });
    for (std::size_t at = 0; at < tape.size();) {
      const std::size_t size = tape::BlockSize(tape[at + 1]);
      synthesiser.Block(tape.data() + at, size, true);
      at += size;
    }
    synthesiser.Finish();
    bytes += tape::kWaveHeaderSize;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

}  // namespace

BENCHMARK(BM_Synthesis)->Arg(44100)->Arg(22050)->Arg(11025)->Unit(benchmark::kMillisecond);

// Speed of "m5 to wave" in bytes of WAVE output per second, on a 64 KiB tape of random blocks
// at the rates the window offers: the synthesiser alone, its full buffers handed to a sink that
// keeps nothing, and M5ToWave from file to file in a temporary folder (TMPDIR, or /tmp).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "BenchTapes.h"
#include "TapeConvert.h"
#include "TestFiles.h"

namespace {

void BM_SynthesisIntoMemory(benchmark::State& state) {
  const auto rate = static_cast<std::int32_t>(state.range(0));
  std::uint64_t bytes = 0;
  for (auto _ : state) {
    tape::Synthesiser synthesiser(rate, [&bytes](const std::uint8_t* data, std::size_t size) {
      benchmark::DoNotOptimize(data);
      bytes += size;
    });
    bench::SynthesiseTape(synthesiser, bench::Tape(), true);
    bytes += tape::kWaveHeaderSize;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

void BM_SynthesisIntoFile(benchmark::State& state) {
  const auto rate = static_cast<std::int32_t>(state.range(0));
  const testing_support::TempDir folder("tallowin-bench");
  const std::string source = folder / "tape.m5";
  const std::string destination = folder / "tape.wav";
  testing_support::WriteFile(source, bench::Tape());
  for (auto _ : state) tape::M5ToWave(source, destination, true, rate);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(std::filesystem::file_size(destination)));
}

}  // namespace

BENCHMARK(BM_SynthesisIntoMemory)
    ->Arg(44100)
    ->Arg(22050)
    ->Arg(11025)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SynthesisIntoFile)->Arg(44100)->Arg(22050)->Arg(11025)->Unit(benchmark::kMillisecond);

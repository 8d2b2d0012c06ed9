// Speed of "m5 to wave" in bytes of WAVE output per second, on a 64 KiB tape of random blocks
// at the rates the window offers: the synthesiser alone, its full buffers handed to a sink that
// keeps nothing, and M5ToWave from file to file in a temporary folder (TMPDIR, or /tmp).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "BenchTapes.h"
#include "TapeConvert.h"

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

class TempFolder {
 public:
  TempFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/tallowin-bench-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempFolder() { std::filesystem::remove_all(path_); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

void BM_SynthesisIntoFile(benchmark::State& state) {
  const auto rate = static_cast<std::int32_t>(state.range(0));
  const TempFolder folder;
  const std::string source = folder.path() / "tape.m5";
  const std::string destination = folder.path() / "tape.wav";
  {
    const bench::Bytes& tape = bench::Tape();
    std::ofstream out(source, std::ios::binary);
    out.write(reinterpret_cast<const char*>(tape.data()),
              static_cast<std::streamsize>(tape.size()));
  }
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

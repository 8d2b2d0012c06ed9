// Speed of the "wave to m5" stages from memory, in bytes of each stage's own input per second,
// on the recordings that "m5 to wave" makes of a 64 KiB tape of random blocks at 44100, 22050
// and 11025 samples per second, fed in the chunks the file stages read. Only the 44100
// recording converts back: at the other two every cycle reads as a 1 bit, no byte frame starts
// and the byte file is empty, so the block extractor runs at 44100 alone.
//
// BM_Demodulator reads the whole 40 MB recording from memory and so measures memory as much as
// the demodulator; BM_DemodulatorCached feeds 1 MiB of it over and over from cache, the way the
// file stage feeds each chunk that a read has just delivered.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "BenchTapes.h"

namespace {

using bench::Bytes;

void SetInputBytes(benchmark::State& state, std::size_t perIteration) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(perIteration));
}

std::int32_t Rate(const benchmark::State& state) {
  return static_cast<std::int32_t>(state.range(0));
}

void BM_Pipeline(benchmark::State& state) {
  const Bytes& wave = bench::Wave(Rate(state));
  for (auto _ : state) {
    const Bytes bits = bench::Run(tape::Demodulator(false), wave);
    const Bytes bytes = bench::Run(tape::Framer(), bits);
    const Bytes tape = bench::Run(tape::BlockExtractor(), bytes);
    benchmark::DoNotOptimize(tape.data());
  }
  SetInputBytes(state, wave.size());
}

void BM_Demodulator(benchmark::State& state) {
  const Bytes& wave = bench::Wave(Rate(state));
  for (auto _ : state) {
    const Bytes bits = bench::Run(tape::Demodulator(false), wave);
    benchmark::DoNotOptimize(bits.data());
  }
  SetInputBytes(state, wave.size());
}

// 1 MiB from the middle of the tape at rate, where blocks and gaps alternate as they do
// throughout: small enough to stay in cache, too long for the branch predictor to learn by heart.
void DemodulateFromCache(benchmark::State& state, int rate,
                         tape::Demodulator::Instructions instructions) {
  const Bytes& wave = bench::Wave(rate);
  const std::span<const std::uint8_t> stretch = std::span(wave).subspan(wave.size() / 2, 1 << 20);
  tape::Demodulator demodulator(false, instructions);
  Bytes bits;
  for (auto _ : state) {
    for (std::size_t i = 0; i < stretch.size(); i += tape::kChunkBytes) {
      demodulator.Feed(stretch.subspan(i, tape::kChunkBytes), bits);
    }
    bits.clear();
  }
  SetInputBytes(state, stretch.size());
}

void BM_DemodulatorCached(benchmark::State& state) {
  DemodulateFromCache(state, Rate(state), tape::Demodulator::Instructions::Best);
}

// The same at 44100, through each of the demodulator's loops (Instructions, in the order of its
// enum); a loop the processor lacks falls back to the one it has, and its label says which was
// asked for.
void BM_DemodulatorLoop(benchmark::State& state) {
  constexpr const char* kNames[] = {"best", "wide vectors", "bit manipulation", "baseline"};
  state.SetLabel(kNames[state.range(0)]);
  DemodulateFromCache(state, 44100,
                      static_cast<tape::Demodulator::Instructions>(state.range(0)));
}

void BM_Framer(benchmark::State& state) {
  const Bytes& bitFile = bench::BitFile(Rate(state));
  for (auto _ : state) {
    const Bytes bytes = bench::Run(tape::Framer(), bitFile);
    benchmark::DoNotOptimize(bytes.data());
  }
  SetInputBytes(state, bitFile.size());
}

void BM_BlockExtractor(benchmark::State& state) {
  const Bytes& byteFile = bench::ByteFile(Rate(state));
  for (auto _ : state) {
    const Bytes tape = bench::Run(tape::BlockExtractor(), byteFile);
    benchmark::DoNotOptimize(tape.data());
  }
  SetInputBytes(state, byteFile.size());
}

}  // namespace

BENCHMARK(BM_Pipeline)->Arg(44100)->Arg(22050)->Arg(11025)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Demodulator)->Arg(44100)->Arg(22050)->Arg(11025)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DemodulatorCached)->Arg(44100)->Arg(22050)->Arg(11025)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DemodulatorLoop)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Framer)->Arg(44100)->Arg(22050)->Arg(11025)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BlockExtractor)->Arg(44100)->Unit(benchmark::kMicrosecond);

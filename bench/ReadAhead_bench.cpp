// Decoding a recording from a file, as "recording to m5" does: the file read ahead on a thread
// of its own with its level overview, against the same work on one thread, and the reading
// with the overview alone (the part that leaves the decoder's thread). The file is the 64 KiB
// tape of random blocks as 16-bit stereo at 44100, the same signal on both channels, written
// once into a temporary folder; the system's cache holds it after the first pass. Timed by the
// wall clock, since the work is on two threads.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "AudioReader.h"
#include "BenchTapes.h"
#include "DecodeRecording.h"
#include "LevelOverview.h"
#include "LittleEndian.h"
#include "RecordingDecoder.h"
#include "TestFiles.h"

namespace {

constexpr int kRate = 44100;
constexpr std::size_t kChannels = 2;
// As the file was read before it was read ahead.
constexpr std::size_t kChunkFrames = 16384;

// Written once, removed with its folder at the end.
struct Recording {
  Recording();
  testing_support::TempDir dir{"tallowin-bench"};
  std::string path = dir / "clean.wav";
  std::size_t frames = 0;
};

Recording::Recording() {
  std::vector<std::int16_t> mono;
  tape::Synthesiser synthesiser(kRate, [&mono](const std::uint8_t* data, std::size_t size) {
    for (std::size_t i = 0; i + 1 < size; i += 2) {
      mono.push_back(static_cast<std::int16_t>(data[i] | (data[i + 1] << 8)));
    }
  });
  const testing_support::Bytes& tape = bench::Tape();
  for (std::size_t at = 0; at < tape.size(); at += tape::BlockSize(tape[at + 1])) {
    synthesiser.Block(tape.data() + at, tape::BlockSize(tape[at + 1]), false);
  }
  synthesiser.Finish();
  frames = mono.size();
  const auto data = static_cast<std::uint32_t>(mono.size() * kChannels * 2);
  testing_support::Bytes out = {'R', 'I', 'F', 'F', 0,   0,   0,  0, 'W', 'A',
                                'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0,   0};
  testing_support::AppendLe16(out, 1);  // PCM
  testing_support::AppendLe16(out, kChannels);
  out.resize(out.size() + 8);
  testing_support::PutLe32(out, 24, kRate);
  testing_support::PutLe32(out, 28, kRate * kChannels * 2);
  testing_support::AppendLe16(out, kChannels * 2);
  testing_support::AppendLe16(out, 16);
  out.insert(out.end(), {'d', 'a', 't', 'a', 0, 0, 0, 0});
  testing_support::PutLe32(out, out.size() - 4, data);
  for (const std::int16_t v : mono) {
    for (std::size_t c = 0; c < kChannels; ++c) {
      testing_support::AppendLe16(out, static_cast<std::uint16_t>(v));
    }
  }
  testing_support::PutLe32(out, 4, static_cast<std::uint32_t>(out.size() - 8));
  testing_support::WriteFile(path, out);
}

const Recording& CleanStereoFile() {
  static const Recording recording;
  return recording;
}

void Report(benchmark::State& state, std::size_t frames) {
  state.counters["x_real_time"] = benchmark::Counter(
      double(frames) / kRate * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_DecodeFileReadAhead(benchmark::State& state) {
  const Recording& r = CleanStereoFile();
  std::size_t blocks = 0;
  for (auto _ : state) {
    blocks = convert::InspectRecording(r.path, {}).found;
    benchmark::DoNotOptimize(blocks);
  }
  state.counters["blocks"] = double(blocks);
  Report(state, r.frames);
}

void BM_DecodeFileOneThread(benchmark::State& state) {
  const Recording& r = CleanStereoFile();
  std::size_t blocks = 0;
  for (auto _ : state) {
    audio::AudioReader reader(r.path);
    decode::DecoderOptions options;
    options.sampleRate = kRate;
    options.channels = int(kChannels);
    decode::RecordingDecoder decoder(options);
    convert::LevelOverviewBuilder overview(int(kChannels), kRate);
    std::vector<float> chunk(kChunkFrames * kChannels);
    while (const std::size_t got = reader.Read(chunk)) {
      const std::span<const float> read(chunk.data(), got * kChannels);
      decoder.Feed(read);
      overview.Feed(read);
    }
    decoder.Finish();
    blocks = decoder.Blocks().size();
    benchmark::DoNotOptimize(blocks);
  }
  state.counters["blocks"] = double(blocks);
  Report(state, r.frames);
}

void BM_ReadFileWithOverview(benchmark::State& state) {
  const Recording& r = CleanStereoFile();
  for (auto _ : state) {
    audio::AudioReader reader(r.path);
    convert::LevelOverviewBuilder overview(int(kChannels), kRate);
    std::vector<float> chunk(kChunkFrames * kChannels);
    while (const std::size_t got = reader.Read(chunk)) {
      overview.Feed(std::span<const float>(chunk.data(), got * kChannels));
    }
    benchmark::DoNotOptimize(overview.Overview().bins.data());
  }
  Report(state, r.frames);
}

}  // namespace

BENCHMARK(BM_DecodeFileReadAhead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodeFileOneThread)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadFileWithOverview)->Unit(benchmark::kMillisecond)->UseRealTime();

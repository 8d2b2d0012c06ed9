// Speed of the tolerant decoder and of its pieces, from memory, on a 64 KiB tape of random
// blocks rendered at 44100 as 16-bit stereo (the same signal on both channels, as a recorder
// saves a mono tape) and turned into floats once: the clean path. The hard recording is the
// same tape with hiss at 10 dB, flutter, and one channel inverted and buried in noise: the
// stream followed fails some of its blocks, which are read again. "x_real_time" is seconds of
// recording per second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

#include "M5Format.h"
#include "RecordingDecoder.h"
#include "Synthesiser.h"
#include "stages/Conditioner.h"
#include "stages/EdgeDetector.h"
#include "streams/CandidateStream.h"

namespace {

using Samples = std::vector<float>;
constexpr int kRate = 44100;
constexpr std::size_t kChunkFrames = 4096;
// The decoder is fed as a file is read ahead: 131072 values at a time, whatever the channels.
constexpr std::size_t kFeedValues = 131072;

std::vector<std::uint8_t> RandomTape(std::size_t size) {
  std::mt19937 random(1);
  std::vector<std::uint8_t> tape;
  while (tape.size() < size) {
    std::vector<std::uint8_t> data(random() % 256 + 1);
    for (auto& b : data) b = static_cast<std::uint8_t>(random());
    const auto block = tape::MakeBlock(random() % 2 ? 'H' : 'D', data);
    tape.insert(tape.end(), block.begin(), block.end());
  }
  return tape;
}

const Samples& Mono() {
  static const Samples mono = [] {
    Samples out;
    const auto tape = RandomTape(64 * 1024);
    tape::Synthesiser synthesiser(kRate, [&out](const std::uint8_t* data, std::size_t size) {
      for (std::size_t i = 0; i + 1 < size; i += 2) {
        out.push_back(float(static_cast<std::int16_t>(data[i] | (data[i + 1] << 8))) / 32768.0f);
      }
    });
    for (std::size_t at = 0; at < tape.size(); at += tape::BlockSize(tape[at + 1])) {
      synthesiser.Block(tape.data() + at, tape::BlockSize(tape[at + 1]), false);
    }
    synthesiser.Finish();
    return out;
  }();
  return mono;
}

const Samples& CleanStereo() {
  static const Samples stereo = [] {
    Samples out;
    for (float v : Mono()) {
      out.push_back(v);
      out.push_back(v);
    }
    return out;
  }();
  return stereo;
}

const Samples& HardStereo() {
  static const Samples stereo = [] {
    const Samples& mono = Mono();
    std::mt19937 random(2);
    std::normal_distribution<double> hiss(0, std::pow(10, -10 / 20.0));
    std::normal_distribution<double> loud(0, 2.0);
    Samples out;
    double t = 0;
    for (std::size_t i = 0; t + 1 < double(mono.size()); ++i) {
      const auto k = static_cast<std::size_t>(t);
      const double f = t - double(k);
      const double v = mono[k] * (1 - f) + mono[k + 1] * f;
      out.push_back(static_cast<float>(0.5 * v + 0.5 * hiss(random)));
      out.push_back(static_cast<float>(-0.3 * v + 0.3 * loud(random)));
      t += 1 + 0.02 * std::sin(2 * std::numbers::pi * 12 * double(i) / kRate);
    }
    return out;
  }();
  return stereo;
}

void Report(benchmark::State& state, std::size_t frames) {
  const double perIteration = double(frames) / kRate;
  state.counters["x_real_time"] =
      benchmark::Counter(perIteration * double(state.iterations()), benchmark::Counter::kIsRate);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * frames));
}

void Decode(benchmark::State& state, const Samples& values, int channels) {
  decode::DecoderOptions options;
  options.sampleRate = kRate;
  options.channels = channels;
  const std::size_t chunk =
      kFeedValues / static_cast<std::size_t>(channels) * static_cast<std::size_t>(channels);
  std::size_t blocks = 0;
  for (auto _ : state) {
    decode::RecordingDecoder decoder(options);
    for (std::size_t at = 0; at < values.size(); at += chunk) {
      decoder.Feed(std::span(values).subspan(at, std::min(chunk, values.size() - at)));
    }
    decoder.Finish();
    blocks = decoder.Blocks().size();
    benchmark::DoNotOptimize(blocks);
  }
  state.counters["blocks"] = double(blocks);
  Report(state, values.size() / static_cast<std::size_t>(channels));
}

void BM_DecodeCleanMono(benchmark::State& state) {
  Decode(state, Mono(), 1);
}
void BM_DecodeCleanStereo(benchmark::State& state) {
  Decode(state, CleanStereo(), 2);
}
void BM_DecodeHardStereo(benchmark::State& state) {
  Decode(state, HardStereo(), 2);
}

void BM_Conditioner(benchmark::State& state) {
  const Samples& mono = Mono();
  Samples buffer(kChunkFrames);
  for (auto _ : state) {
    decode::Conditioner conditioner(kRate, 30, 4000);
    for (std::size_t at = 0; at + kChunkFrames <= mono.size(); at += kChunkFrames) {
      std::copy(mono.begin() + at, mono.begin() + at + kChunkFrames, buffer.begin());
      conditioner.Process(buffer.data(), kChunkFrames);
      benchmark::DoNotOptimize(buffer.data());
    }
  }
  Report(state, mono.size() / kChunkFrames * kChunkFrames);
}

void BM_EdgeDetector(benchmark::State& state) {
  Samples conditioned = Mono();
  decode::Conditioner(kRate, 30, 4000).Process(conditioned.data(), conditioned.size());
  for (auto _ : state) {
    decode::EdgeDetector edges(kRate);
    std::size_t count = 0;
    edges.Feed(conditioned.data(), Mono().data(), conditioned.size(), 0,
               [&count](const decode::Edge&) { ++count; });
    benchmark::DoNotOptimize(count);
  }
  Report(state, conditioned.size());
}

// One candidate stream of the clean stereo recording, as the decoder follows it once a block
// read good (the first channel, folded to a quarter of the rate), and as every stream reads at
// the full rate: the channel picked, folded, conditioned, its edges found and read.
void Stream(benchmark::State& state, int fold) {
  const Samples& stereo = CleanStereo();
  decode::StreamSetup setup;
  setup.sampleRate = kRate;
  setup.width = 2;
  const std::size_t frames = stereo.size() / 2;
  std::size_t found = 0;
  for (auto _ : state) {
    std::vector<decode::CandidateBlock> out;
    decode::CandidateStream stream(setup, decode::ChannelUsed{decode::ChannelKind::Single, 0}, 0,
                                   fold, 0, &out);
    for (std::size_t at = 0; at < frames; at += kChunkFrames) {
      stream.Read(stereo.data() + 2 * at, nullptr, std::min(kChunkFrames, frames - at));
    }
    stream.Finish(double(frames));
    found = out.size();
    benchmark::DoNotOptimize(found);
  }
  state.counters["readings"] = double(found);
  Report(state, frames);
}

void BM_FollowedStream(benchmark::State& state) {
  Stream(state, 4);
}
void BM_FullRateStream(benchmark::State& state) {
  Stream(state, 1);
}

BENCHMARK(BM_DecodeCleanMono)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeCleanStereo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeHardStereo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Conditioner)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EdgeDetector)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FollowedStream)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullRateStream)->Unit(benchmark::kMillisecond);

}  // namespace

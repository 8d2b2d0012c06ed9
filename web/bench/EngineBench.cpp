// The page's engine alone, compiled as the page compiles it and run by Node: the clean path of a
// 64 KiB tape of random blocks at 44100 as 16-bit stereo (the same signal on both channels),
// decoded from memory with its level overview, fed as a file reader feeds it. The browser's own
// work (reading slices, handing them over, drawing) is left out, so the figure moves less with
// the load than make web-bench's. Prints the first round, which the browser's compiler runs
// partly unoptimised, and the fastest.
//
//   make web-engine-bench          (node build/web-build/bin/engine_bench.js [ROUNDS])
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <span>
#include <vector>

#include "LevelOverview.h"
#include "M5Format.h"
#include "RecordingDecoder.h"
#include "Synthesiser.h"

namespace {

constexpr int kRate = 44100;
constexpr std::size_t kTapeBytes = 64 * 1024;
constexpr std::size_t kChunkFrames = 16384;
constexpr int kRounds = 9;

std::vector<float> CleanStereo() {
  std::mt19937 random(1);
  std::vector<std::uint8_t> tape;
  while (tape.size() < kTapeBytes) {
    std::vector<std::uint8_t> data(random() % 256 + 1);
    for (auto& b : data) b = static_cast<std::uint8_t>(random());
    const auto block = tape::MakeBlock(random() % 2 ? 'H' : 'D', data);
    tape.insert(tape.end(), block.begin(), block.end());
  }
  std::vector<float> out;
  tape::Synthesiser synthesiser(kRate, [&out](const std::uint8_t* data, std::size_t size) {
    for (std::size_t i = 0; i + 1 < size; i += 2) {
      const float v = float(static_cast<std::int16_t>(data[i] | (data[i + 1] << 8))) / 32768.0f;
      out.push_back(v);
      out.push_back(v);
    }
  });
  for (std::size_t at = 0; at < tape.size(); at += tape::BlockSize(tape[at + 1])) {
    synthesiser.Block(tape.data() + at, tape::BlockSize(tape[at + 1]), false);
  }
  synthesiser.Finish();
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : kRounds;
  const std::vector<float> stereo = CleanStereo();
  const double seconds = double(stereo.size() / 2) / kRate;
  double first = 0, fastest = 0;
  std::size_t blocks = 0;
  for (int round = 0; round < rounds; ++round) {
    const auto start = std::chrono::steady_clock::now();
    decode::DecoderOptions options;
    options.sampleRate = kRate;
    options.channels = 2;
    decode::RecordingDecoder decoder(options);
    decode::LevelOverviewBuilder overview(2, kRate);
    for (std::size_t at = 0; at < stereo.size(); at += 2 * kChunkFrames) {
      const std::span<const float> chunk(stereo.data() + at,
                                         std::min(2 * kChunkFrames, stereo.size() - at));
      decoder.Feed(chunk);
      overview.Feed(chunk);
    }
    decoder.Finish();
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    blocks = decoder.Blocks().size();
    if (round == 0) first = fastest = took;
    fastest = std::min(fastest, took);
  }
  std::printf(
      "%.1f s of 44.1 kHz stereo, %zu blocks: first round %.3f s, fastest of %d %.3f s "
      "(%.0f times real time)\n",
      seconds, blocks, first, rounds, fastest, seconds / fastest);
  return 0;
}

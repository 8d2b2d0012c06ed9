// The page's engine alone, compiled as the page compiles it and run by Node: the clean path of a
// 64 KiB tape of random blocks at 44100 as 16-bit stereo (the same signal on both channels),
// decoded from memory with its level overview, fed as a file reader feeds it. The browser's own
// work (reading slices, handing them over, drawing) is left out, so the figure moves less with
// the load than make web-bench's. Prints the first round, which the browser's compiler runs
// partly unoptimised, and the fastest.
//
// Given a 16-bit PCM WAV (make web-bench's recording, say), it decodes that instead, fed as the
// page feeds a file: its bytes copied a slice at a time into the page's decoder, which converts
// and decodes them; the file is read whole first, so only the engine is timed.
//
//   make web-engine-bench          (node build/web-build/bin/engine_bench.js [ROUNDS] [WAV])
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "LevelOverview.h"
#include "M5Format.h"
#include "PageDecoder.h"
#include "RecordingDecoder.h"
#include "Synthesiser.h"

namespace {

constexpr int kRate = 44100;
constexpr std::size_t kTapeBytes = 64 * 1024;
constexpr std::size_t kChunkFrames = 16384;
constexpr int kRounds = 9;
// As the page's worker hands a file over (SLICE_FRAMES in worker.js).
constexpr std::size_t kSliceFrames = std::size_t{1} << 20;
constexpr std::size_t kRiffHeader = 12;
constexpr std::size_t kChunkHeader = 8;
constexpr std::uint16_t kPcm = 1;
constexpr std::uint16_t kBits16 = 16;

struct Wave {
  int rate = 0;
  int channels = 0;
  std::vector<std::uint8_t> data;  // the data chunk's bytes
};

std::uint32_t Little(const std::uint8_t* at, std::size_t bytes) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < bytes; ++i) value |= std::uint32_t{at[i]} << (8 * i);
  return value;
}

Wave ReadWave(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) throw std::runtime_error("cannot open " + path);
  std::vector<std::uint8_t> file(static_cast<std::size_t>(in.tellg()));
  in.seekg(0);
  if (!in.read(reinterpret_cast<char*>(file.data()), std::streamsize(file.size()))) {
    throw std::runtime_error("cannot read " + path);
  }
  if (file.size() < kRiffHeader || std::memcmp(file.data(), "RIFF", 4) != 0 ||
      std::memcmp(file.data() + 8, "WAVE", 4) != 0) {
    throw std::runtime_error(path + " is not a WAV file");
  }
  Wave wave;
  for (std::size_t at = kRiffHeader; at + kChunkHeader <= file.size();) {
    const std::uint8_t* chunk = file.data() + at;
    const std::size_t size = Little(chunk + 4, 4);
    const std::size_t body = at + kChunkHeader;
    if (std::memcmp(chunk, "fmt ", 4) == 0 && body + 16 <= file.size()) {
      if (Little(chunk + 8, 2) != kPcm || Little(chunk + 22, 2) != kBits16) {
        throw std::runtime_error(path + " is not 16-bit PCM");
      }
      wave.channels = int(Little(chunk + 10, 2));
      wave.rate = int(Little(chunk + 12, 4));
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      const std::size_t end = std::min(file.size(), body + size);
      wave.data.assign(file.begin() + std::ptrdiff_t(body), file.begin() + std::ptrdiff_t(end));
      break;
    }
    at = body + size + (size & 1);
  }
  if (wave.channels == 0 || wave.data.empty()) throw std::runtime_error(path + " has no samples");
  return wave;
}

// Seconds to decode wave as the page does, and the blocks found.
double DecodeAsThePage(const Wave& wave, std::size_t& blocks) {
  const auto start = std::chrono::steady_clock::now();
  web::RecordingInfo info;
  info.format.sampleRate = wave.rate;
  info.format.channels = wave.channels;
  web::PageDecoder decoder(info);
  const web::SampleLayout layout{web::SampleCoding::Int16, web::ByteOrder::Little};
  const std::size_t frameBytes = 2 * std::size_t(wave.channels);
  const std::size_t frames = wave.data.size() / frameBytes;
  for (std::size_t frame = 0; frame < frames; frame += kSliceFrames) {
    const std::size_t n = std::min(kSliceFrames, frames - frame);
    const std::span<std::uint8_t> raw = decoder.RawInput(n * frameBytes);
    std::memcpy(raw.data(), wave.data.data() + frame * frameBytes, raw.size());
    decoder.FeedRaw(layout, n);
    decoder.NewBlocks();
  }
  decoder.Finish();
  blocks = decoder.Result().outcome.blocks.size();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int BenchWave(const std::string& path, int rounds) {
  const Wave wave = ReadWave(path);
  const double seconds =
      double(wave.data.size() / (2 * std::size_t(wave.channels))) / double(wave.rate);
  double first = 0, fastest = 0;
  std::size_t blocks = 0;
  for (int round = 0; round < rounds; ++round) {
    const double took = DecodeAsThePage(wave, blocks);
    if (round == 0) first = fastest = took;
    fastest = std::min(fastest, took);
  }
  std::printf(
      "%.1f s of %d Hz, %d channels, %zu blocks, fed as the page feeds it: first round %.3f s, "
      "fastest of %d %.3f s (%.0f times real time)\n",
      seconds, wave.rate, wave.channels, blocks, first, rounds, fastest, seconds / fastest);
  return 0;
}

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
  if (argc > 2) {
    try {
      return BenchWave(argv[2], rounds);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "engine_bench: %s\n", e.what());
      return 1;
    }
  }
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
    convert::LevelOverviewBuilder overview(2, kRate);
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

#include "Demodulator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "LittleEndian.h"
#include "StageFeeding.h"
#include "Stages.h"
#include "TestFiles.h"

namespace {

using testing_support::Bytes;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

// Levels right at the sign boundary: 0 has the wanted sign only when inverted.
std::int16_t Wanted(bool inverted) {
  return inverted ? 0 : -1;
}
std::int16_t Unwanted(bool inverted) {
  return inverted ? -1 : 0;
}

// A recording that enters the wanted sign at each of edges and stays there for run samples.
Bytes EdgesAt(const std::vector<std::size_t>& edges, bool inverted, std::size_t run = 3) {
  std::vector<std::int16_t> samples(edges.empty() ? 0 : edges.back() + run + 5, Unwanted(inverted));
  for (const std::size_t edge : edges) {
    for (std::size_t i = edge; i < edge + run; ++i) samples[i] = Wanted(inverted);
  }
  return testing_support::SampleBytes(samples);
}

Bytes Demodulate(const Bytes& recording, bool inverted, std::size_t chunk) {
  return testing_support::FeedInChunks(tape::Demodulator(inverted), recording, chunk);
}

TEST(DemodulatorTest, EdgeDistancesGiveBits) {
  struct Case {
    const char* name;
    std::vector<std::size_t> edges;
    Bytes bits;
    std::size_t run = 3;
  } cases[] = {
      {"22 is short", {100, 122}, {0x80}},
      {"23 is long", {100, 123}, {0x00}},
      {"39 is long", {100, 139}, {0x00}},
      {"40 gives no bit", {100, 140}, {}},
      {"measured from the edge that gave no bit", {100, 140, 150}, {0x80}},
      {"first edge measured from sample 0", {10}, {0x80}},
      {"sample 0 is an edge at distance 0", {0, 14, 42}, {0xC0}},
      {"bits 1, 0, 1 left over", {0, 30, 40}, {0xA0}},
      {"eight bits make a byte, MSB first", {0, 30, 40, 50, 80, 90, 100, 110}, {0b1011'0111}},
      {"a ninth bit starts the next byte", {0, 10, 20, 30, 40, 50, 60, 70, 80}, {0xFF, 0x80}},
      {"a long run is one edge", {0, 35}, {0x80}, 30},
  };
  for (const Case& c : cases) {
    for (const bool inverted : {false, true}) {
      EXPECT_EQ(Demodulate(EdgesAt(c.edges, inverted, c.run), inverted, 1 << 20), c.bits)
          << c.name << (inverted ? ", inverted" : "");
    }
  }
}

TEST(DemodulatorTest, ShortSourcesAndOddLengths) {
  struct Case {
    const char* name;
    Bytes recording;
    bool inverted;
    Bytes bits;
  } cases[] = {
      {"empty", {}, false, {}},
      {"a single byte", {0x80}, false, {}},
      {"a single byte, inverted", {0x00}, true, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Demodulate(c.recording, c.inverted, 1), c.bits) << c.name;
  }
  // A trailing byte that would be an edge at distance 10 if it were taken as a sample, either
  // as its high half or as a low half with a zero high half.
  for (const bool inverted : {false, true}) {
    Bytes recording = EdgesAt({0}, inverted);
    ASSERT_EQ(recording.size(), 16u);
    recording.push_back(inverted ? 0x00 : 0x80);
    for (const std::size_t chunk : {1, 3, 17}) {
      EXPECT_EQ(Demodulate(recording, inverted, chunk), (Bytes{0x80}))
          << "inverted " << inverted << ", chunk " << chunk;
    }
  }
}

// Edges at 8186 and 8198 lie in the first and second 16384-byte chunk, and the run that starts
// at 8186 goes on into the second chunk.
TEST(DemodulatorTest, ChunkBoundaryChangesNothing) {
  const Bytes recording = EdgesAt({8186, 8198, 8226, 8240}, false, 7);
  const Bytes expected{0xA0};
  for (const std::size_t chunk : {std::size_t{16384}, std::size_t{16383}, std::size_t{1}}) {
    EXPECT_EQ(Demodulate(recording, false, chunk), expected) << "chunk " << chunk;
  }
  TempDir dir;
  WriteFile(dir / "in.wav", recording);
  tape::WaveToBits(dir / "in.wav", dir / "bits", false);
  EXPECT_EQ(ReadFile(dir / "bits"), expected);
}

// A square wave of random cycle lengths around both limits, with noise spikes, fed whole, in
// odd-sized chunks and a byte at a time.
TEST(DemodulatorTest, ChunkingNeverChangesTheResult) {
  std::mt19937 random(7);
  std::uniform_int_distribution<int> halfPeriod(3, 25);
  std::vector<std::int16_t> samples;
  while (samples.size() < 200000) {
    const int low = halfPeriod(random);
    const int high = halfPeriod(random);
    samples.insert(samples.end(), low, static_cast<std::int16_t>(-20000 + low));
    samples.insert(samples.end(), high, static_cast<std::int16_t>(20000 - high));
    if (random() % 50 == 0) samples.back() = -5;
  }
  Bytes recording = testing_support::SampleBytes(samples);
  recording.push_back(0x80);

  for (const bool inverted : {false, true}) {
    const Bytes whole = Demodulate(recording, inverted, recording.size());
    ASSERT_GT(whole.size(), 500u);
    for (const std::size_t chunk : {1, 3, 4093, 16384}) {
      EXPECT_EQ(Demodulate(recording, inverted, chunk), whole) << "chunk " << chunk;
    }
    std::uniform_int_distribution<std::size_t> size(0, 999);
    EXPECT_EQ(testing_support::FeedInPieces(tape::Demodulator(inverted), recording,
                                            [&] { return size(random); }),
              whole)
        << "random chunks, empty ones among them";
  }
}

}  // namespace

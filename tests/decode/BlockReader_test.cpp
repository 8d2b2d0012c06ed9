// The block reader alone, fed the edges of a tape as a clean square wave gives them: blocks come
// out whole and good, the same however often it is told of time passing between edges, and a
// block that lost edges in a dropout is read through, its lost bytes unknown and the rest in
// place.
#include "stages/BlockReader.h"

#include <gtest/gtest.h>

#include "Recordings.h"

namespace {

using namespace recordings;
using decode::BlockReader;
using decode::BlockStatus;
using decode::CandidateBlock;

constexpr int kRate = 44100;

// Every sign change of the rendering, as an edge halfway between the two samples.
std::vector<decode::Edge> EdgesOf(const Samples& x) {
  std::vector<decode::Edge> edges;
  for (std::size_t i = 1; i < x.size(); ++i) {
    if ((x[i - 1] < 0) != (x[i] < 0)) edges.push_back({double(i) - 0.5, x[i] >= 0, 1.0f});
  }
  return edges;
}

// The reader fed the edges, told every `every` samples how far the input has gone (0: never).
std::vector<CandidateBlock> Read(const std::vector<decode::Edge>& edges, double end,
                                 std::size_t every, decode::Polarity polarity) {
  std::vector<CandidateBlock> out;
  BlockReader reader(kRate, polarity, {}, &out);
  double told = 0;
  for (const decode::Edge& e : edges) {
    while (every > 0 && told + double(every) < e.at) {
      told += double(every);
      reader.Idle(told);
    }
    reader.OnEdge(e);
  }
  reader.Finish(end);
  return out;
}

void ExpectSame(const std::vector<CandidateBlock>& a, const std::vector<CandidateBlock>& b) {
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].block.bytes, b[i].block.bytes) << i;
    EXPECT_EQ(a[i].block.status, b[i].block.status) << i;
    EXPECT_EQ(a[i].block.startSample, b[i].block.startSample) << i;
    EXPECT_EQ(a[i].block.endSample, b[i].block.endSample) << i;
    EXPECT_EQ(a[i].block.unknownBytes.size(), b[i].block.unknownBytes.size()) << i;
    EXPECT_EQ(a[i].confidence, b[i].confidence) << i;
  }
}

TEST(BlockReader, ReadsEveryBlockFromTheEdgesHoweverTimeIsTold) {
  const Bytes tape = StandardTape();
  const Samples x = Synthesise(tape, kRate);
  const auto edges = EdgesOf(x);
  const auto whole = Read(edges, double(x.size()), 0, decode::Polarity::Normal);
  EXPECT_EQ(TapeOf([&] {
              std::vector<decode::DecodedBlock> blocks;
              for (const auto& c : whole) blocks.push_back(c.block);
              return blocks;
            }()),
            tape);
  for (const auto& c : whole) EXPECT_EQ(c.block.status, BlockStatus::Good);
  for (const std::size_t every : {1, 7, 4096}) {
    SCOPED_TRACE(every);
    ExpectSame(Read(edges, double(x.size()), every, decode::Polarity::Normal), whole);
  }
}

TEST(BlockReader, ADropoutIsReadThroughWithTheLostBytesUnknown) {
  const Bytes tape = StandardTape();
  const auto spans = BlockSpans(tape, kRate);
  const Samples x = Synthesise(tape, kRate);
  // 20 ms without edges, half a second into the 256-byte block's frames.
  const double from = double(spans[1].start) + 0.6 * kRate, to = from + 0.02 * kRate;
  std::vector<decode::Edge> edges;
  for (const decode::Edge& e : EdgesOf(x)) {
    if (e.at < from || e.at > to) edges.push_back(e);
  }
  const auto whole = Read(edges, double(x.size()), 0, decode::Polarity::Normal);
  ASSERT_EQ(whole.size(), 4u);
  const auto& hit = whole[1].block;
  EXPECT_EQ(hit.status, BlockStatus::Bad);
  ASSERT_EQ(hit.bytes.size(), 259u);
  ASSERT_FALSE(hit.unknownBytes.empty());
  const std::size_t first = tape::BlockSize(tape[1]);
  std::vector<bool> unknown(259, false);
  for (const auto& r : hit.unknownBytes) {
    for (std::size_t p = r.first; p <= r.last; ++p) unknown[p] = true;
  }
  for (std::size_t p = 0; p < 259; ++p) {
    ASSERT_EQ(hit.bytes[p], unknown[p] ? 0 : tape[first + p]) << p;
  }
  // A 20 ms gap holds about four bytes; a byte either side may go with it.
  const std::size_t count = 259 - hit.bytesRead;
  EXPECT_GE(count, 4u);
  EXPECT_LE(count, 7u);
  for (const std::size_t every : {1, 4096}) {
    SCOPED_TRACE(every);
    ExpectSame(Read(edges, double(x.size()), every, decode::Polarity::Normal), whole);
  }
}

TEST(BlockReader, EdgesOfNoiseGiveNothing) {
  std::mt19937 random(3);
  std::exponential_distribution<double> gap(1.0 / 9);
  std::vector<decode::Edge> edges;
  double at = 0;
  for (int i = 0; i < 200000; ++i) {
    at += 1 + gap(random);
    edges.push_back({at, i % 2 == 0, 0.5f});
  }
  for (const auto polarity : {decode::Polarity::Normal, decode::Polarity::Inverted}) {
    EXPECT_TRUE(Read(edges, at + 1, 64, polarity).empty());
  }
}

}  // namespace

// A long leader whose first frames are lost says a block was there: the reader tells of it as a
// leader alone, for another way of reading to try; a short run of the tone tells of none, and a
// leader that goes on into its frames tells of a block only.
TEST(BlockReader, TellsOfALongLeaderWithoutABlockAsALeaderAlone) {
  const Bytes tape = MakeTape({20});
  const Samples clean = Synthesise(tape, kRate);
  const auto spans = BlockSpans(tape, kRate);
  const double shortCycle = kRate / tape::kShortCycleHz;
  for (const int cycles : {300, 40}) {
    SCOPED_TRACE(cycles);
    // The header block whole, then a run of short cycles for the data block's leader, then
    // cycles of a length between a short and a long one, which no frame has.
    Samples x(clean.begin(), clean.begin() + long(spans[1].start));
    const auto square = [&](double length, int n) {
      for (int k = 0; k < n; ++k) {
        const auto samples = static_cast<std::size_t>(std::lround(length * (k + 1))) -
                             static_cast<std::size_t>(std::lround(length * k));
        for (std::size_t i = 0; i < samples; ++i) x.push_back(i < samples / 2 ? -0.5f : 0.5f);
      }
    };
    square(shortCycle, cycles);
    square(1.55 * shortCycle, 200);
    x.resize(x.size() + kRate / 10, 0.0f);
    const auto out = Read(EdgesOf(x), double(x.size()), 441, decode::Polarity::Normal);
    std::size_t blocks = 0, leaders = 0;
    for (const CandidateBlock& r : out) {
      if (r.kind == decode::ReadingKind::LeaderOnly) {
        ++leaders;
        EXPECT_NEAR(r.leaderStart, double(spans[1].start), 2 * shortCycle);
      } else {
        ++blocks;
      }
    }
    EXPECT_EQ(blocks, 1u);  // the header
    EXPECT_EQ(leaders, cycles >= 128 ? 1u : 0u);
  }
  for (const CandidateBlock& r :
       Read(EdgesOf(clean), double(clean.size()), 441, decode::Polarity::Normal)) {
    EXPECT_EQ(r.kind, decode::ReadingKind::Block);
  }
}

// Frames that stop a few bytes after their leader, where the recording goes on, are not listed:
// music passes for a few frames now and then. But they may have been a short block this reader
// lost, so the leader they followed is told of, for another way of reading to try.
TEST(BlockReader, FramesThatStopSoonLeaveTheirLeaderToBeReadAgain) {
  const Bytes tape = MakeTape({20});
  const Samples clean = Synthesise(tape, kRate);
  const auto whole = Read(EdgesOf(clean), double(clean.size()), 441, decode::Polarity::Normal);
  ASSERT_EQ(whole.size(), 2u);
  const CandidateBlock& data = whole[1];
  const double byte =
      (double(data.block.endSample) - data.dataStart) / double(data.block.bytes.size());
  // The header, the data block's leader and its first six frames; silence; the tape again.
  Samples x(clean.begin(), clean.begin() + long(data.dataStart + 6 * byte));
  x.resize(x.size() + kRate / 5, 0.0f);
  const double again = double(x.size());
  x.insert(x.end(), clean.begin(), clean.end());

  std::vector<CandidateBlock> out;
  BlockReader reader(kRate, decode::Polarity::Normal, {}, &out);
  const auto edges = EdgesOf(x);
  std::size_t e = 0;
  for (; e < edges.size() && edges[e].at < again; ++e) reader.OnEdge(edges[e]);
  reader.Idle(again);
  const std::optional<double> missed = reader.TakeMissed(0.05 * kRate);
  ASSERT_TRUE(missed.has_value());
  EXPECT_NEAR(*missed, data.leaderStart, 4 * kRate / tape::kShortCycleHz);
  for (; e < edges.size(); ++e) reader.OnEdge(edges[e]);
  reader.Finish(double(x.size()));

  std::vector<std::size_t> sizes;
  std::size_t leaders = 0;
  for (const CandidateBlock& r : out) {
    if (r.kind == decode::ReadingKind::LeaderOnly) {
      ++leaders;
      EXPECT_NEAR(r.leaderStart, data.leaderStart, 4 * kRate / tape::kShortCycleHz);
    } else {
      sizes.push_back(r.block.bytes.size());
      EXPECT_EQ(r.block.status, BlockStatus::Good);
    }
  }
  EXPECT_EQ(sizes,
            (std::vector<std::size_t>{whole[0].block.bytes.size(), whole[0].block.bytes.size(),
                                      data.block.bytes.size()}));
  EXPECT_EQ(leaders, 1u) << "leader of " << data.block.leaderCycles << " cycles";
}

// A data block of 85 bytes begins with frames whose cycles repeat every four, as a chord's do:
// 'D' and the length 0x55, then 0x11 or 0x15. Its next frames tell it from a chord.
TEST(BlockReader, ABlockWhoseFirstFramesRepeatAsAChordsIsRead) {
  const Bytes made = MakeTape({85}, 11);
  const std::size_t headerSize = tape::BlockSize(made[1]);
  for (const Bytes& first : {Bytes{0x11, 0x64}, Bytes{0x11, 0x00}, Bytes{0x15, 0x44}}) {
    SCOPED_TRACE(int(first[0]) * 256 + first[1]);
    // The data block's own bytes, its first ones replaced.
    Bytes payload(made.begin() + long(headerSize) + 2, made.end() - 1);
    std::copy(first.begin(), first.end(), payload.begin());
    const Bytes block = tape::MakeBlock(tape::kDataBlockType, payload);
    ASSERT_EQ(block[1], 0x55);
    Bytes tape(made.begin(), made.begin() + long(headerSize));
    tape.insert(tape.end(), block.begin(), block.end());
    const Samples x = Synthesise(tape, kRate);
    const auto out = Read(EdgesOf(x), double(x.size()), 441, decode::Polarity::Normal);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[1].block.bytes, block);
    EXPECT_EQ(out[1].block.status, BlockStatus::Good);
  }
}

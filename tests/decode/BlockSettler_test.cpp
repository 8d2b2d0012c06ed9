// The settler makes the readings of each block, from every stream and polarity, into the one
// block the report lists, in tape order, once no stream can still be reading it; a block no
// reading gave good is read again step by step, and only while every stream runs; the stream
// that read a block good is offered to be followed. Readings come from a real stream reading a
// rendered tape held in the history, fed whole, in slices and a frame at a time.
#include "settle/BlockSettler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "Recordings.h"
#include "streams/StreamPlans.h"

namespace {

using namespace recordings;
using decode::CandidateBlock;
using decode::DecodedBlock;

constexpr int kRate = 44100;

class Host final : public decode::SettleHost {
 public:
  bool allRun = true;
  bool mayFollow = false;
  std::vector<std::size_t> followed;
  std::vector<DecodedBlock> blocks;

  bool AllStreamsRun() const override { return allRun; }
  bool LeaderCut(const CandidateBlock&) const override { return false; }
  bool MayFollow(std::size_t) const override { return mayFollow; }
  void Follow(std::size_t stream, decode::Polarity) override { followed.push_back(stream); }
  void Settled(DecodedBlock block) override { blocks.push_back(std::move(block)); }
};

struct Fixture {
  decode::StreamSetup setup;
  decode::FrameHistory history;
  decode::UnreadStretches unread{kRate};
  decode::MissedLeaders leaders;
  decode::BlockSettler settler;

  explicit Fixture(const Samples& x)
      : setup(Setup()),
        history(1, x.size() + setup.slice, setup.slice, false),
        leaders(setup, history, x.size()),
        settler(setup, history, leaders, unread) {
    for (std::size_t at = 0; at < x.size();) {
      const std::size_t n = std::min(setup.slice - at % setup.slice, x.size() - at);
      std::copy(x.begin() + long(at), x.begin() + long(at + n), history.Stage(n).values);
      history.Publish(n);
      at += n;
    }
  }
  static decode::StreamSetup Setup() {
    decode::DecoderOptions o;
    o.sampleRate = kRate;
    return decode::SetupFor(o);
  }
  // One stream reads the history, n frames at a time, into the settler.
  void Read(std::size_t n) {
    decode::CandidateStream stream(setup, {}, 0, 1, 0, settler.Inbox());
    for (std::uint64_t at = 0; at < history.End();) {
      const float* values = nullptr;
      const float* peaks = nullptr;
      const std::size_t got = history.Read(at, std::min(n, setup.slice), values, peaks);
      stream.Read(values, peaks, got);
      at += got;
    }
    stream.Finish(double(history.End()));
    leaders.Take(*settler.Inbox());
  }
};

TEST(BlockSettler, EachBlockOnceInTapeOrderWhateverTheFramesCameIn) {
  const Bytes tape = StandardTape();
  const Samples x = Synthesise(tape, kRate);
  const std::vector<Span> spans = BlockSpans(tape, kRate);
  for (const std::size_t n : {std::size_t{4096}, std::size_t{1000}, std::size_t{1}}) {
    SCOPED_TRACE(n);
    Fixture f(x);
    f.Read(n);
    Host host;
    // No stream can still be reading a block that begins before the first leader: none settles.
    f.settler.Settle(double(spans[0].start), host);
    EXPECT_TRUE(host.blocks.empty());
    // ... and up to the third, the first two.
    f.settler.Settle(double(spans[2].start), host);
    EXPECT_EQ(host.blocks.size(), 2u);
    f.settler.Settle(std::nullopt, host);
    ASSERT_EQ(host.blocks.size(), 4u);
    EXPECT_EQ(TapeOf(host.blocks), tape);
    for (std::size_t i = 0; i < host.blocks.size(); ++i) {
      EXPECT_EQ(host.blocks[i].index, i);
      EXPECT_EQ(host.blocks[i].readBy, decode::ReadStep::First);
    }
    EXPECT_TRUE(f.settler.Pending().empty());
    EXPECT_EQ(f.settler.Tape().End(), double(host.blocks.back().endSample));
    EXPECT_TRUE(f.settler.Tape().AtTapeSpeed(host.blocks[1].speedPercent));
    EXPECT_FALSE(f.settler.Tape().AtTapeSpeed(host.blocks[1].speedPercent * 1.1));
  }
}

TEST(BlockSettler, AGoodBlockOffersItsStreamToBeFollowedAndTheRestWaits) {
  const Bytes tape = StandardTape();
  Fixture f(Synthesise(tape, kRate));
  f.Read(4096);
  Host host;
  host.mayFollow = true;
  f.settler.Settle(std::nullopt, host);
  // Every block good offers its stream; the host that follows takes all readings as they are.
  EXPECT_EQ(host.followed, std::vector<std::size_t>(4, 0));
  EXPECT_EQ(TapeOf(host.blocks), tape);
}

TEST(BlockSettler, ReadsABadBlockAgainOnlyWhileEveryStreamRuns) {
  // Loud hum and hiss: the stream reads the data block, but bad.
  const Bytes tape = MakeTape({120});
  Samples x = Synthesise(tape, kRate);
  LowPass(x, kRate, 3500);
  AddHum(x, kRate, 0.5, 50);
  AddNoise(x, 5, 9);
  for (const bool allRun : {false, true}) {
    SCOPED_TRACE(allRun ? "every stream runs" : "one stream followed");
    Fixture f(x);
    f.Read(4096);
    Host host;
    host.allRun = allRun;
    f.settler.Settle(std::nullopt, host);
    ASSERT_EQ(host.blocks.size(), 2u);
    const DecodedBlock& data = host.blocks[1];
    if (allRun) {
      EXPECT_EQ(data.status, decode::BlockStatus::Good);
      EXPECT_EQ(data.bytes, Bytes(tape.begin() + long(tape::BlockSize(tape[1])), tape.end()));
      EXPECT_TRUE(std::find(decode::kReadAgainSteps.begin(), decode::kReadAgainSteps.end(),
                            data.readBy) != decode::kReadAgainSteps.end());
    } else {
      EXPECT_NE(data.status, decode::BlockStatus::Good);
      EXPECT_EQ(data.readBy, decode::ReadStep::First);
    }
  }
}

// Where streams read again from, and what they make anew.
TEST(BlockSettler, ReadsAgainFromBeforeTheLeaderButNeverInsideABlockBeforeIt) {
  const Samples x(10 * kRate, 0.0f);
  Fixture f(x);
  const auto reading = [](double leader, double data, double end, bool good) {
    CandidateBlock c;
    c.leaderStart = leader;
    c.dataStart = data;
    c.block.endSample = static_cast<std::uint64_t>(end);
    c.block.status = good ? decode::BlockStatus::Good : decode::BlockStatus::Bad;
    return c;
  };
  f.settler.Inbox()->push_back(reading(10000, 20000, 50000, true));
  f.settler.Inbox()->push_back(reading(52000, 60000, 90000, false));
  EXPECT_EQ(f.settler.LastEnd(), 90000);
  EXPECT_EQ(f.settler.Untrusted(), 52000);
  EXPECT_TRUE(f.settler.Covers(55000));
  EXPECT_FALSE(f.settler.Covers(70000));
  // From the preroll before the leader...
  EXPECT_EQ(f.settler.ReadAgainFrom(200000), 200000u - 2205u);
  EXPECT_EQ(f.settler.Pending().size(), 2u);
  // ... but not inside the block that ends just before it; the readings from there are dropped.
  EXPECT_EQ(f.settler.ReadAgainFrom(51000), 50000u);
  ASSERT_EQ(f.settler.Pending().size(), 1u);
  EXPECT_EQ(f.settler.Pending()[0].leaderStart, 10000);
}

}  // namespace

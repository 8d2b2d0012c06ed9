// Leaders no block came of: the pieces that streams heard of one leader are joined, others stay
// apart; one that nothing reads is told as unread tape signal where the tape's blocks say it is
// one of theirs (right after a block, at its speed), kept as a suspect where it lasts as a
// header's leader at a speed no block was at, until a block at that speed settles; and one
// that compensators read well becomes a reading of its block.
#include "settle/MissedLeaders.h"

#include <gtest/gtest.h>

#include <vector>

#include "Recordings.h"
#include "streams/StreamPlans.h"

namespace {

using namespace recordings;
using decode::CandidateBlock;

constexpr int kRate = 44100;

CandidateBlock Leader(double start, double data, double speed, int channel = 0) {
  CandidateBlock c;
  c.kind = decode::ReadingKind::LeaderOnly;
  c.leaderStart = start;
  c.dataStart = data;
  c.block.speedPercent = speed;
  c.block.channel = {decode::ChannelKind::Single, channel};
  return c;
}

struct Fixture {
  decode::StreamSetup setup = Setup();
  decode::FrameHistory history;
  decode::MissedLeaders leaders;
  decode::UnreadStretches unread{kRate};
  std::vector<CandidateBlock> readings;

  explicit Fixture(const Samples& x)
      : history(1, x.size() + setup.slice, setup.slice, false),
        // Never full: a leader is not about to leave it.
        leaders(setup, history, 2 * x.size()) {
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
  std::vector<decode::UnreadStretch> Told() {
    unread.Finish();
    return unread.Take();
  }
};

TEST(MissedLeaders, PiecesOfOneLeaderAreJoinedAndOthersStayApart) {
  Fixture f(Samples(kRate, 0.0f));
  f.readings = {Leader(1000, 5000, 100), Leader(4000, 9000, 102, 1), Leader(20000, 30000, 100)};
  f.readings.push_back(CandidateBlock{});  // a block's reading stays where it is
  f.leaders.Take(f.readings);
  ASSERT_EQ(f.readings.size(), 1u);
  EXPECT_EQ(f.readings[0].kind, decode::ReadingKind::Block);
  // A tone at another pitch that follows at once is something else.
  std::vector<CandidateBlock> more = {Leader(8000, 12000, 120)};
  f.leaders.Take(more);
  EXPECT_TRUE(more.empty());
  EXPECT_EQ(f.leaders.EarliestStart(1e9), 1000);
  EXPECT_EQ(f.leaders.EarliestStart(500), 500);
  EXPECT_FALSE(f.leaders.Empty());
}

TEST(MissedLeaders, SilenceAfterALeaderIsToldOnlyWhereTheTapeSaysItIsABlock) {
  // Nothing to read after them: the history holds silence.
  const double second = kRate;
  struct Case {
    const char* name;
    double start;
    double speed;
    double length;      // of the leader, in seconds
    bool toldAtOnce;    // told as unread when read
    bool toldOnASpeed;  // ... or once a block at its speed settles
  };
  for (const Case c : {Case{"right after the block, at its speed", 0.6, 100, 0.3, true, false},
                       Case{"right after the block, at another", 0.6, 120, 0.3, false, false},
                       Case{"long, at another speed", 2.0, 120, 1.2, false, true},
                       Case{"short, long after the block", 2.0, 100, 0.3, false, false},
                       Case{"long, at the block's speed", 2.0, 100, 1.2, true, false}}) {
    SCOPED_TRACE(c.name);
    Fixture f(Samples(5 * kRate, 0.0f));
    decode::TapeSoFar tape;
    decode::DecodedBlock block;
    block.endSample = static_cast<std::uint64_t>(0.5 * second);
    block.speedPercent = 100;
    tape.Settled(block);
    std::vector<CandidateBlock> leader = {
        Leader(c.start * second, (c.start + c.length) * second, c.speed)};
    f.leaders.Take(leader);
    f.leaders.Read(std::nullopt, tape, f.readings, f.unread);
    EXPECT_TRUE(f.readings.empty());
    EXPECT_TRUE(f.leaders.Empty());
    f.leaders.BlockAt(c.speed, f.unread);
    const auto told = f.Told();
    ASSERT_EQ(told.size(), c.toldAtOnce || c.toldOnASpeed ? 1u : 0u);
    if (!told.empty()) {
      EXPECT_EQ(told[0].startSample, std::uint64_t(c.start * second));
    }
  }
}

TEST(MissedLeaders, ALeaderWhoseBlockCompensatorsReadBecomesItsReading) {
  // A head whose all-pass sections sit near the long tone: a stream hears the data block's
  // leader, and no block.
  const Bytes tape = MakeTape({120});
  Samples x = Synthesise(tape, kRate);
  AllPass(x, kRate, 1656, 1.08);
  AllPass(x, kRate, 1885, 1.0);
  LowPass(x, kRate, 3500);
  AddNoise(x, 20);
  Fixture f(x);
  decode::CandidateStream stream(f.setup, {}, 0, 1, 0, &f.readings);
  stream.Read(x.data(), nullptr, x.size());
  stream.Finish(double(x.size()));
  f.leaders.Take(f.readings);
  ASSERT_FALSE(f.leaders.Empty());
  const std::size_t before = f.readings.size();
  // While a stream may still read a block from it, it waits.
  f.leaders.Read(*f.leaders.FirstStart(), {}, f.readings, f.unread);
  EXPECT_EQ(f.readings.size(), before);
  f.leaders.Read(std::nullopt, {}, f.readings, f.unread);
  EXPECT_TRUE(f.leaders.Empty());
  const Bytes data(tape.begin() + long(tape::BlockSize(tape[1])), tape.end());
  const bool read = std::any_of(f.readings.begin(), f.readings.end(), [&](const auto& r) {
    return r.block.status == decode::BlockStatus::Good && r.block.bytes == data &&
           r.block.readBy == decode::ReadStep::Leader;
  });
  EXPECT_TRUE(read);
}

}  // namespace

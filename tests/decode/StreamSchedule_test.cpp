// The schedule runs the streams its mode says: every stream, one followed alone at its lower
// rate, that one checked at the full rate, or the sentinels at rest; while the two channels of a
// stereo recording are one, the streams that would repeat the left channel's readings rest,
// and they take up reading where the channels part. Every change stops the edge work first.
#include "streams/StreamSchedule.h"

#include <gtest/gtest.h>

#include <variant>
#include <vector>

namespace {

using decode::StreamSchedule;

constexpr double kRate = 44100;

decode::DecoderOptions Stereo() {
  decode::DecoderOptions o;
  o.sampleRate = kRate;
  o.channels = 2;
  return o;
}

struct Fixture {
  decode::DecoderOptions options = Stereo();
  decode::StreamSetup setup = decode::SetupFor(options);
  decode::FrameHistory history{2, 6 * 44100, setup.slice, false};
  std::vector<decode::CandidateBlock> out;
  int changes = 0;
  StreamSchedule schedule{options, setup, history, &out, [this] { ++changes; }};

  // Silence, a slice at a time, read by the streams that run.
  void Silence(std::size_t slices) {
    for (std::size_t s = 0; s < slices; ++s) {
      const decode::FrameHistory::Frames f = history.Stage(setup.slice);
      std::fill(f.values, f.values + setup.slice * 2, 0.0f);
      history.Publish(setup.slice);
      const float* values = nullptr;
      const float* peaks = nullptr;
      const std::size_t n = history.Read(history.End() - setup.slice, setup.slice, values, peaks);
      for (auto& stream : schedule.Streams()) {
        if (stream) stream->Read(values, peaks, n);
      }
    }
  }
  // The channels of the streams that run, wide band or not.
  std::vector<std::size_t> Running() const {
    std::vector<std::size_t> on;
    for (std::size_t i = 0; i < schedule.Streams().size(); ++i) {
      if (schedule.Streams()[i]) on.push_back(i);
    }
    return on;
  }
};

// For stereo: left, right, mix, difference, then four bands of the left and four of the right.
const std::vector<std::size_t> kLeftOnly = {0, 4, 5, 6, 7};
const std::vector<std::size_t> kEvery = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};

TEST(StreamSchedule, WhileTheChannelsAreOneOnlyTheLeftsStreamsRunUntilTheyPart) {
  Fixture f;
  EXPECT_TRUE(f.Running().empty());
  f.schedule.ReadAllFrom(0);
  EXPECT_TRUE(f.schedule.Twins());
  EXPECT_TRUE(f.schedule.AllRun());
  EXPECT_EQ(f.Running(), kLeftOnly);
  f.Silence(3);
  const int before = f.changes;
  f.schedule.Part(f.history.End());
  EXPECT_GT(f.changes, before);
  EXPECT_FALSE(f.schedule.Twins());
  EXPECT_EQ(f.Running(), kEvery);
  // The right channel takes up where the left has read to.
  EXPECT_EQ(f.schedule.Streams()[1]->Since(), f.schedule.Streams()[0]->Since());
}

TEST(StreamSchedule, FollowsOneStreamChecksItAndWakesTheRest) {
  Fixture f;
  f.schedule.ReadAllFrom(0);
  f.schedule.Part(0);
  f.Silence(2);
  ASSERT_TRUE(f.schedule.MayFollow(0));
  // A treble-tilted stream is never followed alone.
  EXPECT_FALSE(f.schedule.MayFollow(6));
  const std::uint64_t start = f.schedule.FollowingStart(1000.5);
  EXPECT_EQ(start % 4, 0u);  // a whole number of folds from 44100 to about 11025
  EXPECT_GE(start, 1000u);
  int changes = f.changes;
  f.schedule.Follow(0, decode::Polarity::Normal, start);
  EXPECT_GT(f.changes, changes);
  EXPECT_TRUE(std::holds_alternative<StreamSchedule::Following>(f.schedule.Now()));
  EXPECT_EQ(f.schedule.Followed(), 0u);
  EXPECT_EQ(f.Running(), (std::vector<std::size_t>{0}));
  EXPECT_EQ(f.schedule.FollowedStream().Fold(), 4);
  EXPECT_FALSE(f.schedule.MayFollow(0));

  changes = f.changes;
  f.schedule.Check(start);
  EXPECT_GT(f.changes, changes);
  EXPECT_TRUE(std::holds_alternative<StreamSchedule::Checking>(f.schedule.Now()));
  EXPECT_EQ(f.schedule.Followed(), 0u);
  EXPECT_EQ(f.schedule.FollowedStream().Fold(), 1);
  EXPECT_TRUE(f.schedule.MayFollow(0));

  f.schedule.ReadAllFrom(start);
  EXPECT_TRUE(f.schedule.AllRun());
  EXPECT_FALSE(f.schedule.Followed());
  EXPECT_EQ(f.Running(), kEvery);
  // A stream that began reading at start holds a leader from there on as cut.
  decode::CandidateBlock reading;
  reading.stream = 1;
  reading.leaderStart = double(start);
  EXPECT_TRUE(f.schedule.LeaderCut(reading));
  reading.leaderStart = double(start) + 0.1 * kRate;
  EXPECT_FALSE(f.schedule.LeaderCut(reading));
}

TEST(StreamSchedule, RestsAfterASecondOfQuietAndOnlyTheSentinelsReadOn) {
  Fixture f;
  f.schedule.ReadAllFrom(0);
  f.schedule.Part(0);
  const std::size_t second = static_cast<std::size_t>(kRate) / f.setup.slice;
  bool rests = false;
  std::size_t slices = 0;
  while (!rests && slices < 3 * second) {
    f.Silence(1);
    ++slices;
    rests = f.schedule.MayRest(true, f.history.End(), double(f.history.End()));
  }
  EXPECT_TRUE(rests);
  EXPECT_GE(slices, second);
  EXPECT_LE(slices, second + 2);
  // Something waiting to be settled keeps every stream at work.
  EXPECT_FALSE(f.schedule.MayRest(false, f.history.End(), double(f.history.End())));
  f.schedule.Rest();
  EXPECT_TRUE(f.schedule.IsResting());
  EXPECT_EQ(f.Running(), (std::vector<std::size_t>{0, 1}));
  EXPECT_FALSE(f.schedule.Stirring(double(f.history.End())));
  f.schedule.Rouse(0, f.history.End());
  EXPECT_TRUE(f.schedule.AllRun());
  EXPECT_EQ(f.Running(), kEvery);
}

}  // namespace

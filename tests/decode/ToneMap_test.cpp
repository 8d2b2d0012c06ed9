// The tone map finds where a recording holds byte frames by the timing of its cycles alone:
// a tape's frames make a stretch from about their first to their last, a leader's one tone and
// a chord make none; fed whole, in chunks or a sample at a time it finds the same, at either
// polarity and at a reduced rate; passing over a block closes what is open. The maps of two
// channels, fed from the history, pass over the blocks settled.
#include "maps/ToneMap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "Recordings.h"
#include "maps/ToneMaps.h"

namespace {

using namespace recordings;
using decode::SignalStretch;

constexpr int kRate = 44100;

std::vector<SignalStretch> Map(const Samples& x, std::size_t chunk, double rate = kRate,
                               double scale = 1) {
  decode::ToneMap map(rate, scale);
  std::vector<SignalStretch> found;
  for (std::size_t at = 0; at < x.size(); at += chunk) {
    map.Feed(x.data() + at, std::min(chunk, x.size() - at), 1);
    for (const SignalStretch& s : map.Take()) found.push_back(s);
  }
  map.Finish();
  for (const SignalStretch& s : map.Take()) found.push_back(s);
  return found;
}

Samples Tone(double hz, double seconds, double rate = kRate) {
  Samples x(static_cast<std::size_t>(seconds * rate));
  for (std::size_t i = 0; i < x.size(); ++i) {
    x[i] = 0.5f * float(std::sin(2 * std::numbers::pi * hz * double(i) / rate));
  }
  return x;
}

// One data block's frames, from where its leader ends to its last frame, in samples.
struct Frames {
  Samples x;
  double first = 0;
  double last = 0;
};
Frames DataBlock(int rate = kRate) {
  const Bytes tape = MakeTape({200});
  const std::vector<Span> spans = BlockSpans(tape, rate);
  Frames f;
  f.x = Synthesise(tape, rate);
  f.last = double(spans[1].end);
  // A data block's leader is 256 cycles of the short tone, which runs at about 2.4 kHz.
  f.first = double(spans[1].start) + 256.0 * rate / tape::kShortCycleHz;
  return f;
}

void ExpectCovers(const std::vector<SignalStretch>& found, const Frames& f, double slack) {
  ASSERT_FALSE(found.empty());
  // The header's frames come first; the data block's are the last stretch.
  const SignalStretch& s = found.back();
  EXPECT_NEAR(s.first, f.first, slack);
  EXPECT_NEAR(s.last, f.last, slack);
}

TEST(ToneMap, FindsTheFramesOfABlockHoweverItIsFed) {
  const Frames f = DataBlock();
  const auto whole = Map(f.x, f.x.size());
  ExpectCovers(whole, f, 0.02 * kRate);
  for (const std::size_t chunk : {std::size_t{1}, std::size_t{777}, std::size_t{4096}}) {
    SCOPED_TRACE(chunk);
    const auto cut = Map(f.x, chunk);
    ASSERT_EQ(cut.size(), whole.size());
    for (std::size_t i = 0; i < cut.size(); ++i) {
      EXPECT_EQ(cut[i].first, whole[i].first);
      EXPECT_EQ(cut[i].last, whole[i].last);
    }
  }
  // Inverted, the other direction of crossing gives the cycles.
  Samples inverted = f.x;
  for (float& v : inverted) v = -v;
  ExpectCovers(Map(inverted, 4096), f, 0.02 * kRate);
}

TEST(ToneMap, ReadsAReducedStreamInSamplesOfTheRecording) {
  // 88200 Hz averaged in pairs to 44100: the stretch comes out in samples at 88200.
  const Frames f = DataBlock(88200);
  Samples reduced(f.x.size() / 2);
  for (std::size_t i = 0; i < reduced.size(); ++i) reduced[i] = (f.x[2 * i] + f.x[2 * i + 1]) / 2;
  ExpectCovers(Map(reduced, 4096, 44100, 2), f, 0.02 * 88200);
}

TEST(ToneMap, ALeaderAChordAndSilenceAreNoFrames) {
  EXPECT_TRUE(Map(Tone(2400, 2), 4096).empty());
  EXPECT_TRUE(Map(Tone(1200, 2), 4096).empty());
  Samples chord = Tone(1200, 2);
  const Samples octave = Tone(2400, 2);
  for (std::size_t i = 0; i < chord.size(); ++i) chord[i] += octave[i];
  EXPECT_TRUE(Map(chord, 4096).empty());
  EXPECT_TRUE(Map(Samples(kRate, 0.0f), 4096).empty());
}

TEST(ToneMap, PassingOverABlockClosesWhatIsOpen) {
  const Frames f = DataBlock();
  decode::ToneMap map(kRate, 1);
  const auto middle = static_cast<std::size_t>((f.first + f.last) / 2);
  map.Feed(f.x.data(), middle, 1);
  ASSERT_TRUE(map.OpenSince());
  map.Skip(static_cast<std::uint64_t>(f.last));
  EXPECT_FALSE(map.OpenSince());
  const auto closed = map.Take();
  ASSERT_FALSE(closed.empty());
  EXPECT_LE(closed.back().last, double(middle));
}

TEST(ToneMaps, TheMapsPassOverTheBlocksSettled) {
  const Frames f = DataBlock();
  for (const bool passOver : {false, true}) {
    SCOPED_TRACE(passOver ? "block settled" : "nothing settled");
    // Stereo, the channels one: the second map is the first's copy.
    decode::FrameHistory history(2, f.x.size() + 4096, 4096, false);
    for (std::size_t at = 0; at < f.x.size();) {
      const std::size_t n = std::min(4096 - at % 4096, f.x.size() - at);
      float* into = history.Stage(n).values;
      for (std::size_t i = 0; i < n; ++i) into[2 * i] = into[2 * i + 1] = f.x[at + i];
      history.Publish(n);
      at += n;
    }
    decode::ToneMaps maps(2, 2, kRate, 1);
    if (passOver) maps.PassOver(0, history.End());
    decode::UnreadStretches unread(kRate);
    maps.Finish(history, true, unread);
    unread.Finish();
    const auto told = unread.Take();
    if (passOver) {
      EXPECT_TRUE(told.empty());
    } else {
      // Both channels tell of the same frames: one stretch each for the two blocks.
      EXPECT_EQ(told.size(), 2u);
    }
  }
}

}  // namespace

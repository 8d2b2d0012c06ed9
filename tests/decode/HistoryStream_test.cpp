// A stream taken from the history is the channel, mix or difference of the frames it holds,
// whether the run asked for crosses the ring's end or not, appended however the frames came in.
#include "readings/HistoryStream.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using decode::ChannelKind;
using decode::ChannelUsed;

constexpr std::size_t kUnit = 64;
constexpr std::size_t kWidth = 3;

// Frame i holds i, 10 i and 100 i, appended n frames at a time (never across a unit).
decode::FrameHistory Filled(std::size_t frames, std::size_t n) {
  decode::FrameHistory history(kWidth, 4 * kUnit, kUnit, false);
  for (std::size_t at = 0; at < frames;) {
    const std::size_t m = std::min({n, kUnit - at % kUnit, frames - at});
    float* into = history.Stage(m).values;
    for (std::size_t i = 0; i < m; ++i) {
      const float v = float(at + i);
      into[i * kWidth] = v;
      into[i * kWidth + 1] = 10 * v;
      into[i * kWidth + 2] = 100 * v;
    }
    history.Publish(m);
    at += m;
  }
  return history;
}

TEST(HistoryStream, TheChannelMixOrDifferenceOfTheFramesHeld) {
  struct Case {
    const char* name;
    ChannelUsed channel;
    float perFrame;  // the stream's value at frame i is i times this
  };
  // 1000 frames through a ring of about 4 units: it wraps many times.
  for (const std::size_t n : {std::size_t{1}, std::size_t{17}, kUnit}) {
    const decode::FrameHistory history = Filled(1000, n);
    ASSERT_EQ(history.End(), 1000u);
    const std::uint64_t from = history.Begin() + 5, to = history.End() - 3;
    for (const Case c :
         {Case{"first", {ChannelKind::Single, 0}, 1}, Case{"third", {ChannelKind::Single, 2}, 100},
          Case{"mix", {ChannelKind::Mix, 0}, 111.0f / 3},
          Case{"difference", {ChannelKind::Difference, 0}, -4.5f}}) {
      SCOPED_TRACE(c.name);
      const std::vector<float> s = decode::StreamFromHistory(history, kWidth, c.channel, from, to);
      ASSERT_EQ(s.size(), to - from);
      for (std::size_t i = 0; i < s.size(); ++i) {
        ASSERT_FLOAT_EQ(s[i], float(from + i) * c.perFrame) << "at frame " << from + i;
      }
    }
  }
  EXPECT_TRUE(decode::StreamFromHistory(Filled(100, 7), kWidth, {}, 50, 50).empty());
}

}  // namespace

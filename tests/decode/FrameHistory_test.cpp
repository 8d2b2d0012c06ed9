// The history of the last frames: whatever sizes the frames come in, it holds the newest of them
// up to its capacity, in order, and hands them out in runs that never cross its end.
#include "feed/FrameHistory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace {

using decode::FrameHistory;

// Frame f of channel c is worth f * 10 + c; its peak the negative.
float ValueOf(std::uint64_t frame, std::size_t channel) {
  return float(frame * 10 + channel);
}

// Fills a history with total frames, in chunks of chunk (cut again where they would cross a
// multiple of unit, as the decoder's slices never do).
FrameHistory Filled(std::size_t total, std::size_t chunk, std::size_t unit) {
  constexpr std::size_t kChannels = 2;
  FrameHistory history(kChannels, 3 * unit, unit, true);
  std::uint64_t frame = 0;
  while (frame < total) {
    const std::size_t room = unit - std::size_t(frame % unit);
    const std::size_t n = std::min({chunk, room, std::size_t(total - frame)});
    const FrameHistory::Frames into = history.Stage(n);
    for (std::size_t i = 0; i < n; ++i) {
      for (std::size_t c = 0; c < kChannels; ++c) {
        into.values[i * kChannels + c] = ValueOf(frame + i, c);
        into.peaks[i * kChannels + c] = -ValueOf(frame + i, c);
      }
    }
    history.Publish(n);
    frame += n;
  }
  return history;
}

TEST(FrameHistory, HoldsTheNewestFramesInOrderWhateverTheyCameIn) {
  constexpr std::size_t kUnit = 64;
  for (const std::size_t total : {std::size_t(10), std::size_t(3 * kUnit), std::size_t(1000)}) {
    for (const std::size_t chunk : {std::size_t(1), std::size_t(5), kUnit, std::size_t(1000)}) {
      SCOPED_TRACE(testing::Message() << total << " frames in chunks of " << chunk);
      const FrameHistory h = Filled(total, chunk, kUnit);
      EXPECT_EQ(h.End(), total);
      // The last capacity's worth, the oldest given way.
      EXPECT_EQ(h.Begin(), total > 3 * kUnit ? total - 3 * kUnit : 0);
      if (h.Begin() > 0) {
        const float* values = nullptr;
        const float* peaks = nullptr;
        EXPECT_THROW(h.Read(h.Begin() - 1, 1, values, peaks), std::out_of_range);
      }
      std::uint64_t at = h.Begin();
      while (at < h.End()) {
        const float* values = nullptr;
        const float* peaks = nullptr;
        const std::size_t n = h.Read(at, 50, values, peaks);
        ASSERT_GT(n, 0u);
        ASSERT_LE(n, 50u);
        for (std::size_t i = 0; i < n; ++i) {
          ASSERT_EQ(values[2 * i + 1], ValueOf(at + i, 1)) << at + i;
          ASSERT_EQ(peaks[2 * i], -ValueOf(at + i, 0)) << at + i;
        }
        at += n;
      }
    }
  }
}

TEST(FrameHistory, ARunThatWouldWrapIsRefused) {
  FrameHistory h(1, 8, 8, false);
  h.Stage(5);
  h.Publish(5);
  EXPECT_THROW(h.Stage(4), std::logic_error);
}

// The next units are written while the frames held are read: until published they are neither
// seen nor in the way of the oldest frames held, however full the ring.
TEST(FrameHistory, StagedFramesAreHeldOnlyOncePublished) {
  constexpr std::size_t kUnit = 8;
  for (const std::size_t total :
       {std::size_t(3 * kUnit), std::size_t(3 * kUnit + 5), std::size_t(100)}) {
    SCOPED_TRACE(testing::Message() << total << " frames before");
    FrameHistory h = Filled(total, kUnit, kUnit);
    const std::uint64_t begin = h.Begin(), end = h.End();
    // The rest of this unit, and the whole of the next.
    const std::size_t room = kUnit - std::size_t(end % kUnit);
    for (const std::size_t n : {room, kUnit}) {
      const FrameHistory::Frames staged = h.Stage(n);
      for (std::size_t i = 0; i < 2 * n; ++i) staged.values[i] = staged.peaks[i] = -1;
    }
    EXPECT_EQ(h.Begin(), begin);
    EXPECT_EQ(h.End(), end);
    for (std::uint64_t at = begin; at < end; ++at) {
      const float* values = nullptr;
      const float* peaks = nullptr;
      ASSERT_EQ(h.Read(at, 1, values, peaks), 1u);
      ASSERT_EQ(values[0], ValueOf(at, 0)) << at;
      ASSERT_EQ(peaks[1], -ValueOf(at, 1)) << at;
    }
    const float* values = nullptr;
    const float* peaks = nullptr;
    EXPECT_EQ(h.Read(end, 1, values, peaks), 0u);
    // No more than two units wait to be published.
    if (room == kUnit) {
      EXPECT_THROW(h.Stage(1), std::logic_error);
    }
    EXPECT_THROW(h.Publish(room + kUnit + 1), std::logic_error);
    h.Publish(room);
    EXPECT_EQ(h.End(), end + room);
    EXPECT_EQ(h.Begin(), end + room > 3 * kUnit ? end + room - 3 * kUnit : 0);
    ASSERT_EQ(h.Read(end, room + 1, values, peaks), room);
    EXPECT_EQ(values[1], -1);
    h.Publish(kUnit);
    EXPECT_EQ(h.End(), end + room + kUnit);
    EXPECT_EQ(h.Begin(), end + room + kUnit - 3 * kUnit);
  }
}

}  // namespace

// A slice is tamed the same in pieces as whole: values far past full scale and NaN are held in,
// a fast recording's steps are averaged with their peaks kept, and the first frame where the two
// channels of a stereo recording part is found wherever it lies (and -0 is not apart from 0).
#include "feed/SliceTaming.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using decode::TamedSlice;
using decode::TamingShape;

struct Tamed {
  std::vector<float> values;
  std::vector<float> peaks;
  std::size_t same = 0;
};

// Tames m reduced frames of in, whole or piece by piece in an order of its own.
Tamed TameAll(const std::vector<float>& in, std::size_t m, const TamingShape& shape,
              bool reversed) {
  Tamed out;
  out.values.assign(m * shape.width, -1.0f);
  if (shape.step > 1) out.peaks.assign(m * shape.width, -1.0f);
  TamedSlice slice;
  slice.in = in.data();
  slice.m = m;
  slice.values = out.values.data();
  slice.peaks = out.peaks.empty() ? nullptr : out.peaks.data();
  if (reversed) {
    for (std::size_t p = decode::kTamingPieces; p-- > 0;) decode::TamePiece(slice, p, shape);
    decode::JoinPieces(slice);
  } else {
    decode::TameSlice(slice, shape);
  }
  out.same = slice.same;
  return out;
}

TEST(SliceTaming, HoldsInWhatWouldPoisonTheFilters) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const std::vector<float> in = {0.5f, nan, inf, -inf, 40.0f, -0.25f, 1e30f};
  const Tamed t = TameAll(in, in.size(), {1, 1, false}, false);
  EXPECT_EQ(t.values, (std::vector<float>{0.5f, 0.0f, 16.0f, -16.0f, 16.0f, -0.25f, 16.0f}));
  EXPECT_EQ(t.same, in.size());
}

TEST(SliceTaming, AveragesEachStepAndKeepsItsPeak) {
  // Two channels, three frames a step: 0.3, 0.6, -0.9 and 1, 1, 1.
  const std::vector<float> in = {0.3f, 1, 0.6f, 1, -0.9f, 1, 0, 0, 0, 0, 0.5f, 0};
  const Tamed t = TameAll(in, 2, {2, 3, false}, false);
  ASSERT_EQ(t.values.size(), 4u);
  EXPECT_NEAR(t.values[0], 0.0f, 1e-6);
  EXPECT_FLOAT_EQ(t.values[1], 1.0f);
  EXPECT_NEAR(t.values[2], 0.5f / 3, 1e-6);
  EXPECT_EQ(t.peaks, (std::vector<float>{0.9f, 1, 0.5f, 0}));
}

TEST(SliceTaming, FindsWhereTheChannelsPartInAnyPiece) {
  constexpr std::size_t kFrames = 1000;
  struct Case {
    const char* name;
    std::size_t step;
    std::size_t apart;  // the first frame apart; kFrames for none
  };
  for (const Case c :
       {Case{"never", 1, kFrames}, Case{"at once", 1, 0}, Case{"in the first piece", 1, 77},
        Case{"in the third piece", 1, 601}, Case{"at the last frame", 1, kFrames - 1},
        Case{"averaged, in the second piece", 2, 300},
        Case{"averaged, at the last frame", 2, kFrames - 1}}) {
    SCOPED_TRACE(c.name);
    std::vector<float> in(kFrames * c.step * 2);
    for (std::size_t i = 0; i < kFrames * c.step; ++i) {
      in[2 * i] = in[2 * i + 1] = std::sin(0.01f * float(i));
    }
    // -0 and 0 are one value, which parts nothing.
    in[0] = -0.0f;
    in[1] = 0.0f;
    if (c.apart < kFrames) in[2 * (c.apart * c.step) + 1] += 0.5f;
    const TamingShape shape{2, c.step, true};
    const Tamed whole = TameAll(in, kFrames, shape, false);
    const Tamed pieces = TameAll(in, kFrames, shape, true);
    EXPECT_EQ(whole.same, c.apart);
    EXPECT_EQ(pieces.same, c.apart);
    EXPECT_EQ(whole.values, pieces.values);
  }
}

TEST(SliceTaming, ChannelsNotWatchedAreNotCompared) {
  std::vector<float> in = {0.1f, 0.2f, 0.3f, 0.4f};
  const Tamed t = TameAll(in, 2, {2, 1, false}, false);
  EXPECT_EQ(t.same, 2u);
  EXPECT_EQ(t.values, in);
}

}  // namespace

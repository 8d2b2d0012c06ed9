#include "PictureLayout.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using picture::BlockState;
using picture::Hit;
using picture::PictureInput;
using picture::PictureLayout;

// 100 seconds: three blocks, one a sliver, and an unread stretch between the second and third.
PictureInput Recording() {
  PictureInput input;
  input.seconds = 100;
  input.blocks = {
      {10, 20, BlockState::Good}, {30, 30.01, BlockState::Bad}, {60, 80, BlockState::Truncated}};
  input.unread = {{40, 50}};
  return input;
}

TEST(PictureLayout, RowsStackInsideThePictureAndTimeMapsBothWays) {
  const PictureInput input = Recording();
  const PictureLayout layout(input, 1016, 300);
  const picture::Box boxes[] = {layout.BlockRow(), layout.UnreadRow(), layout.LevelArea(),
                                layout.Axis(), layout.Legend()};
  double below = 0;
  for (const picture::Box& box : boxes) {
    EXPECT_GE(box.top, below);
    EXPECT_GT(box.height, 0);
    EXPECT_GE(box.left, 0);
    EXPECT_LE(box.left + box.width, 1016);
    below = box.top + box.height;
  }
  EXPECT_LE(below, 300);
  // Margins of 8 leave 1000 pixels for 100 seconds.
  EXPECT_DOUBLE_EQ(layout.XOfSeconds(0), 8);
  EXPECT_DOUBLE_EQ(layout.XOfSeconds(100), 1008);
  EXPECT_DOUBLE_EQ(layout.SecondsOfX(layout.XOfSeconds(37.5)), 37.5);
  // The sliver is widened about its middle, so that it can be seen and pointed at.
  const picture::Box sliver = layout.BlockBox(1);
  EXPECT_DOUBLE_EQ(sliver.width, PictureLayout::kMinimumSpanWidth);
  EXPECT_NEAR(sliver.left + sliver.width / 2, layout.XOfSeconds(30.005), 1e-9);
}

TEST(PictureLayout, APointGivesTheBlockOrStretchDrawnThere) {
  const PictureInput input = Recording();
  const PictureLayout layout(input, 1016, 300);
  const double blockY = layout.BlockRow().top + 1;
  const double unreadY = layout.UnreadRow().top + 1;
  const double levelY = layout.LevelArea().top + layout.LevelArea().height / 2;
  const auto x = [&](double seconds) { return layout.XOfSeconds(seconds); };
  struct Case {
    double x, y;
    std::optional<Hit> hit;
  };
  const Case cases[] = {
      {x(15), blockY, Hit{Hit::Kind::Block, 0}},
      {x(15), levelY, Hit{Hit::Kind::Block, 0}},
      {x(79.9), levelY, Hit{Hit::Kind::Block, 2}},
      // The sliver, and just beside it within the pointer's slack.
      {x(30.005), blockY, Hit{Hit::Kind::Block, 1}},
      {x(30.005) + PictureLayout::kMinimumSpanWidth / 2 + 1, blockY, Hit{Hit::Kind::Block, 1}},
      // The stretch, in its own row and over the level where no block is.
      {x(45), unreadY, Hit{Hit::Kind::Unread, 0}},
      {x(45), levelY, Hit{Hit::Kind::Unread, 0}},
      // Between blocks, above the rows, on the axis, left of the picture: nothing.
      {x(25), levelY, std::nullopt},
      {x(15), layout.BlockRow().top - 1, std::nullopt},
      {x(15), layout.Axis().top + 2, std::nullopt},
      {0, blockY, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(layout.HitAt(c.x, c.y), c.hit) << c.x << ", " << c.y;
  }
}

TEST(PictureLayout, BlocksBeyondTheRecordingsLengthStayInside) {
  PictureInput input;
  input.seconds = 0;  // the length was not known
  input.blocks = {{1, 2, BlockState::Good}, {3, 4, BlockState::Repaired}};
  const PictureLayout layout(input, 416, 120);
  const picture::Box last = layout.BlockBox(1);
  EXPECT_LE(last.left + last.width, layout.BlockRow().left + layout.BlockRow().width + 1e-9);
  EXPECT_EQ(layout.HitAt(last.left + 1, layout.BlockRow().top + 1), (Hit{Hit::Kind::Block, 1}));
}

// Thousands of blocks share each pixel: the one bad block among them is the one pointed at.
TEST(PictureLayout, WhereBlocksShareAPixelTheWorstIsPointedAt) {
  PictureInput input;
  input.seconds = 3600;
  for (int i = 0; i < 4000; ++i) {
    input.blocks.push_back(
        {i * 0.9, i * 0.9 + 0.8, i == 2000 ? BlockState::Bad : BlockState::Good});
  }
  const PictureLayout layout(input, 1216, 300);
  const double y = layout.BlockRow().top + 1;
  EXPECT_EQ(layout.HitAt(layout.XOfSeconds(2000 * 0.9 + 0.4), y), (Hit{Hit::Kind::Block, 2000}));
}

}  // namespace

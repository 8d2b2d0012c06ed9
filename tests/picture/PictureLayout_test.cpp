#include "PictureLayout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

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
      // Between blocks, above the marks, on the axis, left of the picture: nothing.
      {x(25), levelY, std::nullopt},
      {x(15), layout.MarkRow().top - 1, std::nullopt},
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

// Thousands of blocks share each pixel: they are drawn as runs, and the run holding the one bad
// block among them is bad and is the one pointed at.
TEST(PictureLayout, WhereBlocksShareAPixelTheWorstIsPointedAt) {
  PictureInput input;
  input.seconds = 3600;
  for (int i = 0; i < 4000; ++i) {
    input.blocks.push_back(
        {i * 0.9, i * 0.9 + 0.8, i == 2000 ? BlockState::Bad : BlockState::Good});
  }
  const PictureLayout layout(input, 1216, 300);
  const double y = layout.BlockRow().top + 1;
  const auto hit = layout.HitAt(layout.XOfSeconds(2000 * 0.9 + 0.4), y);
  ASSERT_TRUE(hit.has_value());
  ASSERT_EQ(hit->kind, Hit::Kind::Run);
  const picture::BlockRun& run = layout.Runs().at(hit->index);
  EXPECT_LE(run.first, 2000u);
  EXPECT_GT(run.first + run.count, 2000u);
  EXPECT_EQ(run.worst, BlockState::Bad);
}

// Blocks of 0.3 s with 0.2 s between them, every 97th bad, every 89th truncated, every 31st
// repaired, the rest good.
PictureInput Crowd(std::size_t count) {
  PictureInput input;
  input.seconds = double(count) * 0.5;
  for (std::size_t i = 0; i < count; ++i) {
    const BlockState state = i % 97 == 50   ? BlockState::Bad
                             : i % 89 == 40 ? BlockState::Truncated
                             : i % 31 == 20 ? BlockState::Repaired
                                            : BlockState::Good;
    input.blocks.push_back({double(i) * 0.5, double(i) * 0.5 + 0.3, state});
  }
  return input;
}

TEST(PictureLayout, CrowdedBlocksAreMergedIntoRunsByTheirWorstStateAndWideOnesStandAlone) {
  struct Case {
    std::size_t blocks;
    std::optional<picture::Span> view;
    bool merged;
  } cases[] = {
      {5, std::nullopt, false},
      {300, std::nullopt, true},
      {30000, std::nullopt, true},
      // Zoomed in to 40 of the 30 000: every block stands alone again.
      {30000, picture::Span{1000, 1020}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.blocks) + (c.view ? " zoomed" : ""));
    const PictureInput input = Crowd(c.blocks);
    const PictureLayout layout(input, 1216, 300, c.view);
    const auto& runs = layout.Runs();
    ASSERT_FALSE(runs.empty());
    // The runs follow one another without a block left out or counted twice.
    std::size_t next = runs.front().first;
    std::size_t merged = 0;
    for (const picture::BlockRun& run : runs) {
      EXPECT_EQ(run.first, next);
      next = run.first + run.count;
      EXPECT_EQ(run.worst, picture::WorstState(input, run.first, run.count));
      EXPECT_EQ(run.worstCount,
                std::size_t(std::count_if(input.blocks.begin() + run.first,
                                          input.blocks.begin() + run.first + run.count,
                                          [&run](const auto& b) { return b.state == run.worst; })));
      if (run.count > 1) {
        ++merged;
        // Wide enough to be seen, and to hold its count; the last may end short.
        if (&run != &runs.back()) {
          EXPECT_GE(run.box.width, PictureLayout::kRunWidth);
        }
        const picture::BlockSpan& last = input.blocks[run.first + run.count - 1];
        EXPECT_NEAR(run.box.left, layout.XOfSeconds(input.blocks[run.first].startSeconds), 1e-6);
        EXPECT_NEAR(run.box.left + run.box.width, layout.XOfSeconds(last.endSeconds), 1e-6);
      }
    }
    if (!c.view) {
      EXPECT_EQ(runs.front().first, 0u);
      EXPECT_EQ(next, c.blocks);
    }
    EXPECT_EQ(merged > 0, c.merged);
    if (!c.merged) {
      EXPECT_EQ(merged, 0u);
    } else {
      // Every bad block's run is drawn bad, and each run is pointed at by its middle.
      for (std::size_t i = 50; i < c.blocks; i += 97) {
        const auto run = std::find_if(runs.begin(), runs.end(), [i](const picture::BlockRun& r) {
          return r.first <= i && i < r.first + r.count;
        });
        ASSERT_NE(run, runs.end());
        EXPECT_EQ(run->worst, BlockState::Bad) << i;
      }
      const picture::BlockRun& some = runs[runs.size() / 2];
      const double middle = some.box.left + some.box.width / 2;
      EXPECT_EQ(layout.HitAt(middle, layout.BlockRow().top + 1),
                (Hit{some.count > 1 ? Hit::Kind::Run : Hit::Kind::Block,
                     some.count > 1 ? std::size_t(&some - runs.data()) : some.first}));
    }
  }
}

// A view maps its stretch across the width; what lies outside it is not in the runs.
TEST(PictureLayout, AViewMapsItsStretchAcrossTheWidth) {
  const PictureInput input = Recording();
  const PictureLayout layout(input, 1016, 300, picture::Span{55, 85});
  EXPECT_DOUBLE_EQ(layout.WholeSeconds(), 100);
  EXPECT_DOUBLE_EQ(layout.XOfSeconds(55), 8);
  EXPECT_DOUBLE_EQ(layout.XOfSeconds(85), 1008);
  EXPECT_DOUBLE_EQ(layout.SecondsOfX(layout.XOfSeconds(70.25)), 70.25);
  ASSERT_EQ(layout.Runs().size(), 1u);
  EXPECT_EQ(layout.Runs()[0].first, 2u);
  EXPECT_EQ(layout.HitAt(layout.XOfSeconds(70), layout.BlockRow().top + 1),
            (Hit{Hit::Kind::Block, 2}));
  // The first block lies left of the view: nothing of it is pointed at.
  EXPECT_EQ(layout.HitAt(layout.XOfSeconds(56), layout.BlockRow().top + 1), std::nullopt);
}

}  // namespace

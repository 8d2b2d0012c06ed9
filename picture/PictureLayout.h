// Where everything of a picture lies for a given size and stretch of time, and what lies under a
// point: the drawing places its spans by this, and a window maps the pointer through the same
// object, so that what is hovered is what is drawn there.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "PictureInput.h"

namespace picture {

struct Box {
  double left = 0;
  double top = 0;
  double width = 0;
  double height = 0;

  bool Contains(double x, double y) const {
    return x >= left && x < left + width && y >= top && y < top + height;
  }
};

// What a point of the picture shows.
struct Hit {
  enum class Kind { Block, Unread, Run };
  Kind kind = Kind::Block;
  std::size_t index = 0;  // into PictureInput::blocks or ::unread, or PictureLayout::Runs()

  bool operator==(const Hit&) const = default;
};

// Consecutive blocks drawn as one bar, in the worst state among them; a block wide enough to be
// seen alone is a run of one.
struct BlockRun {
  std::size_t first = 0;  // into PictureInput::blocks
  std::size_t count = 1;
  BlockState worst = BlockState::Good;
  std::size_t worstCount = 1;  // how many of the run's blocks are in the worst state
  Box box;
};

// The worst state of blocks [first, first + count).
BlockState WorstState(const PictureInput& input, std::size_t first, std::size_t count);

class PictureLayout {
 public:
  // A span narrower than this is drawn this wide, so that a short block still shows.
  static constexpr double kMinimumSpanWidth = 2;
  // The pointer may miss a span by this much and still take it.
  static constexpr double kPointerSlack = 2;
  // A block narrower than this is merged with its narrow neighbours into a run...
  static constexpr double kNarrowBlockWidth = 4;
  // ...which grows until it is this wide, room for its count, and never bridges a gap wider
  // than kRunGap.
  static constexpr double kRunWidth = 24;
  static constexpr double kRunGap = 8;

  // view: the stretch of time drawn across the picture's width; none is the whole recording.
  PictureLayout(const PictureInput& input, int width, int height,
                std::optional<Span> view = std::nullopt);

  int Width() const { return width_; }
  int Height() const { return height_; }
  // From top to bottom: the marks of bad and truncated blocks, a row of the blocks, a row of
  // the unread stretches, the level with the blocks shaded behind it, the time axis with its
  // labels, and the legend.
  const Box& MarkRow() const { return markRow_; }
  const Box& BlockRow() const { return blockRow_; }
  const Box& UnreadRow() const { return unreadRow_; }
  const Box& LevelArea() const { return levelArea_; }
  const Box& Axis() const { return axis_; }
  const Box& Legend() const { return legend_; }

  // Everything there is, from 0: the recording's length, or further where a block or stretch
  // ends later.
  double WholeSeconds() const { return wholeSeconds_; }
  // The stretch drawn across the width.
  const Span& View() const { return view_; }

  double XOfSeconds(double seconds) const;
  double SecondsOfX(double x) const;
  // The columns a span is drawn over, widened to kMinimumSpanWidth about its middle; they may
  // lie outside the plot when the span is outside the view.
  Box BlockBox(std::size_t index) const;
  Box UnreadBox(std::size_t index) const;
  // The bars of the block row, in order of time: every block that reaches into the view, alone
  // or in a run.
  const std::vector<BlockRun>& Runs() const { return runs_; }

  // The unread stretch under a point of the unread row; elsewhere over the rows and the level,
  // the block or run drawn there (the nearest within kPointerSlack), else the stretch there.
  std::optional<Hit> HitAt(double x, double y) const;

 private:
  Box Columns(double startSeconds, double endSeconds, const Box& row) const;
  void MergeNarrowBlocks();
  std::optional<std::size_t> RunNear(double x) const;
  std::optional<std::size_t> UnreadNear(double x) const;

  const PictureInput& input_;
  int width_;
  int height_;
  double wholeSeconds_;
  Span view_;
  Box markRow_, blockRow_, unreadRow_, levelArea_, axis_, legend_;
  std::vector<BlockRun> runs_;
};

}  // namespace picture

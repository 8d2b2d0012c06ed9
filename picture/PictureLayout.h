// Where everything of a picture lies for a given size, and what lies under a point: the drawing
// places its spans by this, and a window maps the pointer through the same object, so that what
// is hovered is what is drawn there.
#pragma once

#include <cstddef>
#include <optional>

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
  enum class Kind { Block, Unread };
  Kind kind = Kind::Block;
  std::size_t index = 0;  // into PictureInput::blocks or ::unread

  bool operator==(const Hit&) const = default;
};

class PictureLayout {
 public:
  // A span narrower than this is drawn this wide, so that a short block still shows.
  static constexpr double kMinimumSpanWidth = 2;
  // The pointer may miss a span by this much and still take it.
  static constexpr double kPointerSlack = 2;

  PictureLayout(const PictureInput& input, int width, int height);

  int Width() const { return width_; }
  int Height() const { return height_; }
  // From top to bottom: a row of the blocks, a row of the unread stretches, the level with the
  // blocks shaded behind it, the time axis with its labels, and the legend.
  const Box& BlockRow() const { return blockRow_; }
  const Box& UnreadRow() const { return unreadRow_; }
  const Box& LevelArea() const { return levelArea_; }
  const Box& Axis() const { return axis_; }
  const Box& Legend() const { return legend_; }

  double XOfSeconds(double seconds) const;
  double SecondsOfX(double x) const;
  // The columns a span is drawn over, widened to kMinimumSpanWidth about its middle.
  Box BlockBox(std::size_t index) const;
  Box UnreadBox(std::size_t index) const;

  // The unread stretch under a point of the unread row; elsewhere over the rows and the level,
  // the block drawn there (the nearest within kPointerSlack), else the stretch there.
  std::optional<Hit> HitAt(double x, double y) const;

 private:
  Box Columns(double startSeconds, double endSeconds, const Box& row) const;
  std::optional<std::size_t> BlockNear(double x) const;
  std::optional<std::size_t> UnreadNear(double x) const;

  const PictureInput& input_;
  int width_;
  int height_;
  double seconds_;
  Box blockRow_, unreadRow_, levelArea_, axis_, legend_;
};

}  // namespace picture

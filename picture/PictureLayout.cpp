#include "PictureLayout.h"

#include <algorithm>
#include <cmath>

namespace picture {
namespace {

constexpr double kMargin = 8;
constexpr double kBlockRowHeight = 16;
constexpr double kUnreadRowHeight = 8;
constexpr double kRowGap = 4;
constexpr double kAxisHeight = 18;
constexpr double kLegendHeight = 16;
// Below this the level gets no room of its own, but the rows still do.
constexpr double kMinimumLevelHeight = 8;

}  // namespace

PictureLayout::PictureLayout(const PictureInput& input, int width, int height)
    : input_(input), width_(std::max(width, 1)), height_(std::max(height, 1)) {
  // The length shown covers everything there is, whatever the recording's own length said.
  seconds_ = input.seconds;
  for (const BlockSpan& block : input.blocks) seconds_ = std::max(seconds_, block.endSeconds);
  for (const Span& span : input.unread) seconds_ = std::max(seconds_, span.endSeconds);
  if (!(seconds_ > 0)) seconds_ = 1;

  const double plotWidth = std::max(1.0, width_ - 2 * kMargin);
  double top = kMargin;
  blockRow_ = {kMargin, top, plotWidth, kBlockRowHeight};
  top += kBlockRowHeight + kRowGap;
  unreadRow_ = {kMargin, top, plotWidth, kUnreadRowHeight};
  top += kUnreadRowHeight + kRowGap;
  const double below = kAxisHeight + kLegendHeight + kMargin;
  levelArea_ = {kMargin, top, plotWidth, std::max(kMinimumLevelHeight, height_ - top - below)};
  top += levelArea_.height;
  axis_ = {kMargin, top, plotWidth, kAxisHeight};
  top += kAxisHeight;
  legend_ = {kMargin, top, plotWidth, kLegendHeight};
}

double PictureLayout::XOfSeconds(double seconds) const {
  return blockRow_.left + seconds / seconds_ * blockRow_.width;
}

double PictureLayout::SecondsOfX(double x) const {
  return (x - blockRow_.left) / blockRow_.width * seconds_;
}

Box PictureLayout::Columns(double startSeconds, double endSeconds, const Box& row) const {
  double left = XOfSeconds(startSeconds);
  double right = XOfSeconds(std::max(startSeconds, endSeconds));
  if (right - left < kMinimumSpanWidth) {
    const double middle = (left + right) / 2;
    left = middle - kMinimumSpanWidth / 2;
    right = middle + kMinimumSpanWidth / 2;
  }
  return {left, row.top, right - left, row.height};
}

Box PictureLayout::BlockBox(std::size_t index) const {
  const BlockSpan& block = input_.blocks.at(index);
  return Columns(block.startSeconds, block.endSeconds, blockRow_);
}

Box PictureLayout::UnreadBox(std::size_t index) const {
  const Span& span = input_.unread.at(index);
  return Columns(span.startSeconds, span.endSeconds, unreadRow_);
}

std::optional<std::size_t> PictureLayout::BlockNear(double x) const {
  std::optional<std::size_t> nearest;
  double nearestDistance = 0;
  for (std::size_t i = 0; i < input_.blocks.size(); ++i) {
    const Box box = BlockBox(i);
    const double distance = std::max({0.0, box.left - x, x - (box.left + box.width)});
    if (distance > kPointerSlack) continue;
    const bool closer = !nearest || distance < nearestDistance;
    const bool worseAtTheSameDistance =
        nearest && distance == nearestDistance &&
        Severity(input_.blocks[i].state) > Severity(input_.blocks[*nearest].state);
    if (closer || worseAtTheSameDistance) {
      nearest = i;
      nearestDistance = distance;
    }
  }
  return nearest;
}

std::optional<std::size_t> PictureLayout::UnreadNear(double x) const {
  for (std::size_t i = 0; i < input_.unread.size(); ++i) {
    const Box box = UnreadBox(i);
    if (x >= box.left - kPointerSlack && x <= box.left + box.width + kPointerSlack) return i;
  }
  return std::nullopt;
}

std::optional<Hit> PictureLayout::HitAt(double x, double y) const {
  const double top = blockRow_.top;
  const double bottom = levelArea_.top + levelArea_.height;
  const bool inColumns =
      x >= blockRow_.left - kPointerSlack && x <= blockRow_.left + blockRow_.width + kPointerSlack;
  if (!inColumns || y < top || y >= bottom) return std::nullopt;
  if (y >= unreadRow_.top && y < unreadRow_.top + unreadRow_.height) {
    if (const auto stretch = UnreadNear(x)) return Hit{Hit::Kind::Unread, *stretch};
  }
  if (const auto block = BlockNear(x)) return Hit{Hit::Kind::Block, *block};
  if (const auto stretch = UnreadNear(x)) return Hit{Hit::Kind::Unread, *stretch};
  return std::nullopt;
}

}  // namespace picture

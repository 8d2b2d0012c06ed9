#include "PictureLayout.h"

#include <algorithm>
#include <cmath>

namespace picture {
namespace {

constexpr double kMargin = 8;
constexpr double kMarkRowHeight = 10;
constexpr double kBlockRowHeight = 16;
constexpr double kUnreadRowHeight = 8;
constexpr double kRowGap = 4;
constexpr double kAxisHeight = 18;
constexpr double kLegendHeight = 16;
// Below this the level gets no room of its own, but the rows still do.
constexpr double kMinimumLevelHeight = 8;

}  // namespace

BlockState WorstState(const PictureInput& input, std::size_t first, std::size_t count) {
  BlockState worst = BlockState::Good;
  for (std::size_t i = first; i < first + count && i < input.blocks.size(); ++i) {
    if (Severity(input.blocks[i].state) > Severity(worst)) worst = input.blocks[i].state;
  }
  return worst;
}

PictureLayout::PictureLayout(const PictureInput& input, int width, int height,
                             std::optional<Span> view)
    : input_(input), width_(std::max(width, 1)), height_(std::max(height, 1)) {
  // The length shown covers everything there is, whatever the recording's own length said.
  wholeSeconds_ = input.seconds;
  for (const BlockSpan& block : input.blocks) {
    wholeSeconds_ = std::max(wholeSeconds_, block.endSeconds);
  }
  for (const Span& span : input.unread) wholeSeconds_ = std::max(wholeSeconds_, span.endSeconds);
  if (!(wholeSeconds_ > 0)) wholeSeconds_ = 1;
  view_ = {0, wholeSeconds_};
  if (view && view->endSeconds > view->startSeconds) view_ = *view;

  const double plotWidth = std::max(1.0, width_ - 2 * kMargin);
  double top = kMargin;
  markRow_ = {kMargin, top, plotWidth, kMarkRowHeight};
  top += kMarkRowHeight;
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
  MergeNarrowBlocks();
}

double PictureLayout::XOfSeconds(double seconds) const {
  return blockRow_.left +
         (seconds - view_.startSeconds) / (view_.endSeconds - view_.startSeconds) * blockRow_.width;
}

double PictureLayout::SecondsOfX(double x) const {
  return view_.startSeconds +
         (x - blockRow_.left) / blockRow_.width * (view_.endSeconds - view_.startSeconds);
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

// Blocks a few pixels wide would be drawn as ticks whose colour nobody can tell; where they
// crowd, neighbours are drawn as one bar wide enough to see and to count.
void PictureLayout::MergeNarrowBlocks() {
  runs_.clear();
  double runStart = 0;
  double runEnd = 0;
  bool runNarrow = false;
  for (std::size_t i = 0; i < input_.blocks.size(); ++i) {
    const BlockSpan& block = input_.blocks[i];
    if (block.endSeconds < view_.startSeconds || block.startSeconds > view_.endSeconds) continue;
    const double left = XOfSeconds(block.startSeconds);
    const double right = XOfSeconds(std::max(block.startSeconds, block.endSeconds));
    const bool narrow = right - left < kNarrowBlockWidth;
    const bool joins = !runs_.empty() && narrow && runNarrow && left - runEnd <= kRunGap &&
                       runEnd - runStart < kRunWidth;
    if (joins) {
      BlockRun& run = runs_.back();
      ++run.count;
      if (Severity(block.state) > Severity(run.worst)) {
        run.worst = block.state;
        run.worstCount = 0;
      }
      if (block.state == run.worst) ++run.worstCount;
      runEnd = std::max(runEnd, right);
      continue;
    }
    runs_.push_back({i, 1, block.state, 1, {}});
    runStart = left;
    runEnd = right;
    runNarrow = narrow;
  }
  for (BlockRun& run : runs_) {
    const BlockSpan& last = input_.blocks[run.first + run.count - 1];
    run.box = Columns(input_.blocks[run.first].startSeconds, last.endSeconds, blockRow_);
  }
}

std::optional<std::size_t> PictureLayout::RunNear(double x) const {
  std::optional<std::size_t> nearest;
  double nearestDistance = 0;
  for (std::size_t i = 0; i < runs_.size(); ++i) {
    const Box& box = runs_[i].box;
    const double distance = std::max({0.0, box.left - x, x - (box.left + box.width)});
    if (distance > kPointerSlack) continue;
    const bool closer = !nearest || distance < nearestDistance;
    const bool worseAtTheSameDistance = nearest && distance == nearestDistance &&
                                        Severity(runs_[i].worst) > Severity(runs_[*nearest].worst);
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
  const double top = markRow_.top;
  const double bottom = levelArea_.top + levelArea_.height;
  const bool inColumns =
      x >= blockRow_.left - kPointerSlack && x <= blockRow_.left + blockRow_.width + kPointerSlack;
  if (!inColumns || y < top || y >= bottom) return std::nullopt;
  if (y >= unreadRow_.top && y < unreadRow_.top + unreadRow_.height) {
    if (const auto stretch = UnreadNear(x)) return Hit{Hit::Kind::Unread, *stretch};
  }
  if (const auto run = RunNear(x)) {
    const BlockRun& found = runs_[*run];
    if (found.count == 1) return Hit{Hit::Kind::Block, found.first};
    return Hit{Hit::Kind::Run, *run};
  }
  if (const auto stretch = UnreadNear(x)) return Hit{Hit::Kind::Unread, *stretch};
  return std::nullopt;
}

}  // namespace picture

// The recording's picture to and from its C form at the window module's boundary. Header-only,
// so each side builds it with its own runtime.
#pragma once

#include <vector>

#include "FormView.h"
#include "WindowModule.h"

namespace app {

// A number that matches none of the three cases, kTallowinBad among them, becomes Bad, so a state
// the reader doesn't know is shown as damage and not as a good block.
inline picture::BlockState BlockStateFromC(int state) {
  switch (state) {
    case kTallowinGood:
      return picture::BlockState::Good;
    case kTallowinRepaired:
      return picture::BlockState::Repaired;
    case kTallowinTruncated:
      return picture::BlockState::Truncated;
    default:
      return picture::BlockState::Bad;
  }
}

// The inverse of BlockStateFromC. Bad leaves the switch and shares the last return with a value
// outside the enumeration, so the function has a result for every input.
inline int BlockStateToC(picture::BlockState state) {
  switch (state) {
    case picture::BlockState::Good:
      return kTallowinGood;
    case picture::BlockState::Repaired:
      return kTallowinRepaired;
    case picture::BlockState::Truncated:
      return kTallowinTruncated;
    case picture::BlockState::Bad:
      break;
  }
  return kTallowinBad;
}

// Copies everything out of c, so the view stays valid when c's arrays are gone. A count of 0
// leaves its array pointer unread.
inline RecordingPictureView FromC(const TallowinRecording& c) {
  RecordingPictureView view;
  view.picture.seconds = c.seconds;
  view.picture.secondsPerLevel = c.secondsPerLevel;
  view.picture.levels.reserve(c.levelCount);
  for (unsigned long i = 0; i < c.levelCount; ++i) {
    view.picture.levels.push_back({c.levels[i].low, c.levels[i].high});
  }
  for (unsigned long i = 0; i < c.blockCount; ++i) {
    const TallowinSpan& span = c.blocks[i];
    view.picture.blocks.push_back(
        {span.startSeconds, span.endSeconds, BlockStateFromC(span.state)});
    // Pushed in step with picture.blocks, so index i is the same block in both vectors. line must
    // not be null, since a std::string is built from it.
    view.blockLines.emplace_back(span.line);
  }
  for (unsigned long i = 0; i < c.unreadCount; ++i) {
    view.picture.unread.push_back({c.unread[i].startSeconds, c.unread[i].endSeconds});
    view.unreadLines.emplace_back(c.unread[i].line);
  }
  return view;
}

// Holds the arrays the C form points into; view must outlive it.
class RecordingInC {
 public:
  explicit RecordingInC(const RecordingPictureView& view) {
    for (const picture::Level& level : view.picture.levels)
      levels_.push_back({level.low, level.high});
    for (std::size_t i = 0; i < view.picture.blocks.size(); ++i) {
      const picture::BlockSpan& block = view.picture.blocks[i];
      // With fewer report lines than blocks the rest get "", which keeps the pointer non-null for
      // FromC.
      blocks_.push_back({block.startSeconds, block.endSeconds, BlockStateToC(block.state),
                         i < view.blockLines.size() ? view.blockLines[i].c_str() : ""});
    }
    for (std::size_t i = 0; i < view.picture.unread.size(); ++i) {
      const picture::Span& span = view.picture.unread[i];
      // The state only fills the shared TallowinSpan; FromC doesn't read it for an unread stretch.
      unread_.push_back({span.startSeconds, span.endSeconds, kTallowinBad,
                         i < view.unreadLines.size() ? view.unreadLines[i].c_str() : ""});
    }
    // Must come after the last push_back: a vector that grows moves its elements, and a pointer
    // taken earlier would dangle.
    c_ = {view.picture.seconds, view.picture.secondsPerLevel,
          levels_.data(),       levels_.size(),
          blocks_.data(),       blocks_.size(),
          unread_.data(),       unread_.size()};
  }

  const TallowinRecording& c() const { return c_; }

 private:
  std::vector<TallowinLevel> levels_;
  std::vector<TallowinSpan> blocks_;
  std::vector<TallowinSpan> unread_;
  TallowinRecording c_{};
};

}  // namespace app

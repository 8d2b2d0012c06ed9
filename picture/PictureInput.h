// What a picture of a recording shows, as plain values: the level over time in bins, every block
// as a span with its state, and the stretches of signal no block accounts for. Each front end
// fills it from what the decoder found; the drawing and its layout see nothing else.
#pragma once

#include <vector>

namespace picture {

enum class BlockState { Good, Repaired, Bad, Truncated };

// Where blocks share a pixel, the worse state is the one drawn and pointed at, so that one bad
// block among thousands of good ones still shows.
inline int Severity(BlockState state) {
  switch (state) {
    case BlockState::Good:
      return 0;
    case BlockState::Repaired:
      return 1;
    case BlockState::Truncated:
      return 2;
    case BlockState::Bad:
      return 3;
  }
  return 3;
}
inline constexpr int kMostSevere = 3;

// The word for a state in the legend and in what a window says of a run.
inline const char* StateName(BlockState state) {
  switch (state) {
    case BlockState::Good:
      return "good";
    case BlockState::Repaired:
      return "repaired";
    case BlockState::Bad:
      return "bad";
    case BlockState::Truncated:
      return "truncated";
  }
  return "bad";
}

// The lowest and highest level over one bin, full scale being 1.
struct Level {
  float low = 0;
  float high = 0;
};

struct Span {
  double startSeconds = 0;
  double endSeconds = 0;
};

struct BlockSpan {
  double startSeconds = 0;
  double endSeconds = 0;
  BlockState state = BlockState::Good;
};

struct PictureInput {
  double seconds = 0;          // the length drawn, from 0
  double secondsPerLevel = 0;  // of each level bin; the last may cover less
  std::vector<Level> levels;
  std::vector<BlockSpan> blocks;  // in order of time
  std::vector<Span> unread;       // in order of time
};

}  // namespace picture

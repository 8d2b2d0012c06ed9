// Drives a streaming stage (Feed, then Finish) from memory, its input cut into pieces of one
// size, so a test can show that the cut changes nothing.
#pragma once

#include <algorithm>
#include <cstddef>
#include <span>

#include "TestFiles.h"

namespace testing_support {

template <class Stage>
Bytes FeedInChunks(Stage&& stage, const Bytes& input, std::size_t chunk) {
  Bytes output;
  for (std::size_t i = 0; i < input.size(); i += chunk) {
    stage.Feed(std::span(input).subspan(i, std::min(chunk, input.size() - i)), output);
  }
  stage.Finish(output);
  return output;
}

}  // namespace testing_support

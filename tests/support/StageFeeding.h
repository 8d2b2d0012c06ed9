// Drives the engine's streaming parts from memory: a stage (Feed, then Finish) with its input
// cut into pieces, so that a test can show that the cut changes nothing, and the synthesiser
// with a tape a block at a time, as M5ToWave reads it from a file.
#pragma once

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <utility>
#include <vector>

#include "M5Format.h"
#include "Synthesiser.h"
#include "TestFiles.h"

namespace testing_support {

// Pieces of the sizes nextSize() returns in turn, each cut to what is left; a size of 0 feeds
// an empty piece.
template <class Stage, class NextSize>
requires std::invocable<NextSize&> Bytes FeedInPieces(Stage&& stage,
                                                      std::span<const std::uint8_t> input,
                                                      NextSize&& nextSize) {
  Bytes output;
  for (std::size_t at = 0; at < input.size();) {
    const std::size_t n = std::min<std::size_t>(nextSize(), input.size() - at);
    stage.Feed(input.subspan(at, n), output);
    at += n;
  }
  stage.Finish(output);
  return output;
}

// Pieces of chunk bytes, the last one shorter.
template <class Stage>
Bytes FeedInChunks(Stage&& stage, std::span<const std::uint8_t> input, std::size_t chunk) {
  if (chunk == 0) throw std::invalid_argument("FeedInChunks: chunks of 0 bytes never end");
  return FeedInPieces(std::forward<Stage>(stage), input, [chunk] { return chunk; });
}

// The whole input in one piece.
template <class Stage>
Bytes FeedWhole(Stage&& stage, std::span<const std::uint8_t> input) {
  return FeedInChunks(std::forward<Stage>(stage), input, std::max<std::size_t>(input.size(), 1));
}

// Hands the synthesiser each block of tape in turn, the last one cut short where the tape ends;
// does not call Finish.
inline void FeedTape(tape::Synthesiser& synthesiser, std::span<const std::uint8_t> tape,
                     bool fixChecksum) {
  for (const tape::BlockView& block : tape::SplitBlocks(tape)) {
    synthesiser.Block(block.bytes.data(), block.bytes.size(), fixChecksum);
  }
}

struct Synthesised {
  Bytes samples;                      // every byte handed on, in order
  std::vector<std::size_t> handOffs;  // the size of each hand-off
  std::uint64_t counted = 0;          // what Samples() said at the end
  bool tooLarge = false;              // stopped by the sample limit
};

// The samples of a whole tape as the synthesiser hands them on, Finish included.
inline Synthesised Synthesise(std::span<const std::uint8_t> tape, std::int32_t rate,
                              bool fixChecksum, tape::Synthesiser::Options options = {}) {
  Synthesised out;
  tape::Synthesiser synthesiser(
      rate,
      [&out](const std::uint8_t* data, std::size_t size) {
        out.samples.insert(out.samples.end(), data, data + size);
        out.handOffs.push_back(size);
      },
      options);
  try {
    FeedTape(synthesiser, tape, fixChecksum);
    synthesiser.Finish();
  } catch (const tape::WaveTooLarge&) {
    out.tooLarge = true;
  }
  out.counted = synthesiser.Samples();
  return out;
}

}  // namespace testing_support

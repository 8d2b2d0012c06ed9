// A stereo recording whose two channels are one: the streams that would repeat the left one
// rest, and take up reading at the frame where the channels part, wherever that falls.
#include <gtest/gtest.h>

#include "RecordingDecoder.h"
#include "Recordings.h"

namespace {

using namespace recordings;

// The left channel goes dead a few frames into the third block's span: the decoder must see the
// channels part there and read the last two blocks from the other streams, whatever the chunks.
TEST(TwinChannels, ChannelsThatPartAreReadApart) {
  const Bytes tape = MakeTape({40, 100, 100, 100});
  const auto spans = BlockSpans(tape, 44100);
  for (const std::size_t offset : {0u, 1u, 3u}) {
    SCOPED_TRACE(offset);
    Samples left = Synthesise(tape, 44100);
    const Samples right = left;
    for (std::size_t i = spans[2].start + offset; i < left.size(); ++i) left[i] = 0;
    const Samples x = Stereo(left, right);
    for (const std::size_t chunk : {std::size_t(0), std::size_t(1), std::size_t(8193)}) {
      SCOPED_TRACE(chunk);
      const auto blocks = Decode(x, Options(44100, 2), chunk);
      ASSERT_EQ(TapeOf(blocks), tape);
      for (const auto& b : blocks) EXPECT_EQ(b.status, decode::BlockStatus::Good) << b.index;
      // Read from the right, the mix or their difference: not the dead left.
      EXPECT_NE(decode::ChannelText(blocks[2].channel), "left");
      EXPECT_NE(decode::ChannelText(blocks[3].channel), "left");
    }
  }
}

}  // namespace

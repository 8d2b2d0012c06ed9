// The decoder on our own renderings: the tape comes back whole, every block good, and the
// report's fields tell the truth.
#include "RecordingDecoder.h"

#include <gtest/gtest.h>

#include <cmath>

#include "Recordings.h"

namespace {

using namespace recordings;
using decode::BlockStatus;

// The parameter is the sample rate in Hz, used both to render the tape and to set up the decoder.
class CleanRate : public ::testing::TestWithParam<int> {};

TEST_P(CleanRate, GivesTheTapeBackWithTrueReport) {
  const int rate = GetParam();
  const Bytes tape = StandardTape();
  const auto blocks = Decode(Synthesise(tape, rate), Options(rate));
  // TapeOf joins the blocks' bytes, so equality here does not show where one block ends; the count
  // check below does part of that and keeps spans[i] in range.
  ASSERT_EQ(TapeOf(blocks), tape);
  const auto spans = BlockSpans(tape, rate);
  ASSERT_EQ(blocks.size(), spans.size());
  // Half a millisecond in samples, about 5.5 at 11025 Hz and 22 at 44100 Hz, the same bound as the
  // checks in seconds.
  const double tolerance = 0.0005 * rate;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    SCOPED_TRACE(i);
    const auto& b = blocks[i];
    EXPECT_EQ(b.status, BlockStatus::Good);
    EXPECT_EQ(b.index, i);
    EXPECT_NEAR(double(b.startSample), double(spans[i].start), tolerance);
    EXPECT_NEAR(double(b.endSample), double(spans[i].end), tolerance);
    EXPECT_NEAR(b.startSeconds, double(spans[i].start) / rate, 0.0005);
    EXPECT_NEAR(b.endSeconds, double(spans[i].end) / rate, 0.0005);
    EXPECT_EQ(b.polarity, decode::Polarity::Normal);
    EXPECT_NEAR(double(b.leaderCycles), 315, 2);
    EXPECT_NEAR(b.speedPercent, 100, 1);
    EXPECT_LT(b.speedWanderPercent, 2);
    EXPECT_NEAR(b.peakDbfs, 0, 0.1);
    EXPECT_GT(b.minConfidence, 0.5);
    EXPECT_EQ(b.bytesRead, b.bytes.size());
  }
  ASSERT_TRUE(blocks[0].header.has_value());
  // The name was recorded padded with spaces to nine characters and is reported without them.
  EXPECT_EQ(blocks[0].header->name, "GAME");
  EXPECT_EQ(blocks[0].header->loadAddress, 0x8000);
  // The header's own field, low byte first (0x34, 0x12), unrelated to the 256 bytes of data that
  // follow.
  EXPECT_EQ(blocks[0].header->length, 0x1234);
  EXPECT_EQ(blocks[0].header->startAddress, 0x8010);
  EXPECT_FALSE(blocks[1].header.has_value());
}

INSTANTIATE_TEST_SUITE_P(Rates, CleanRate, ::testing::Values(11025, 22050, 44100));

}  // namespace

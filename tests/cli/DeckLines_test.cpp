// The lines record and play keep on a terminal: what they say, and that the terminal never has
// to wrap them, however narrow.
#include "DeckLines.h"

#include <gtest/gtest.h>

namespace {

TEST(DeckLines, SayTheLevelsTheSignalAndTheBlocksWithinTheWidth) {
  deck::InputLevel level;
  level.peaksDbfs = {-6.2, -96};
  level.tapeSignal = true;
  level.seconds = 75.4;
  level.blocks = 12;
  EXPECT_EQ(cli::MeterLine(level, 120),
            "1:15  L   -6 dB [######### ]  R  -60 dB [          ]  tape signal  12 blocks");
  level.peaksDbfs = {-30};
  level.tapeSignal = false;
  level.blocks = 1;
  EXPECT_EQ(cli::MeterLine(level, 120), "1:15   -30 dB [#####     ]  no tape signal  1 block");

  deck::PlayProgress progress;
  progress.block = 3;
  progress.blocks = 7;
  progress.secondsLeft = 3725;
  EXPECT_EQ(cli::PlayLine(progress, 80), "block 3 of 7  1:02:05 left");

  for (const int columns : {1, 2, 10, 30, 45}) {
    EXPECT_LE(cli::MeterLine(level, columns).size(),
              static_cast<std::size_t>(std::max(columns - 1, 1)));
    EXPECT_LE(cli::PlayLine(progress, columns).size(),
              static_cast<std::size_t>(std::max(columns - 1, 1)));
  }
}

}  // namespace

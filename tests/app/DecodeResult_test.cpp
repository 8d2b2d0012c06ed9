/*
 * Checks the kind, text and details of the message that app::DecodeResultMessage makes from a
 * decoding's outcome. The outcomes are built in memory by OutcomeWith, so the block numbers and
 * times expected here follow from its counts alone. With every block good and nothing unread the
 * message is plain information; a block that is not good, or a stretch left unread, makes it a
 * warning with one line of details for each. The shorter texts are compared whole, so a change of
 * wording must be made here too.
 */
#include "DecodeResult.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using decode::BlockStatus;

// Lays out the good blocks first, then the bad, then the truncated, one every 1.5 seconds from 0.
// Messages count blocks from 1, so index 2 appears as block 3 at 0:03.00.
convert::DecodeOutcome OutcomeWith(std::size_t good, std::size_t bad, std::size_t truncated) {
  convert::DecodeOutcome outcome;
  const auto add = [&outcome](BlockStatus status) {
    decode::DecodedBlock block;
    // Read before push_back, so the size is this block's own index.
    block.index = outcome.blocks.size();
    block.startSeconds = 1.5 * double(block.index);
    block.status = status;
    outcome.blocks.push_back(block);
  };
  for (std::size_t i = 0; i < good; ++i) add(BlockStatus::Good);
  for (std::size_t i = 0; i < bad; ++i) add(BlockStatus::Bad);
  for (std::size_t i = 0; i < truncated; ++i) add(BlockStatus::Truncated);
  outcome.found = outcome.blocks.size();
  outcome.good = good;
  return outcome;
}

// Counts the line breaks and adds one for the last line, which has none; a text that ended in a
// line break would count one line too many.
std::size_t Lines(const std::string& text) {
  return text.empty() ? 0 : std::size_t(std::count(text.begin(), text.end(), '\n')) + 1;
}

TEST(DecodeResult, EveryBlockGoodIsDone) {
  const app::ResultMessage message =
      app::DecodeResultMessage(OutcomeWith(3, 0, 0), convert::TapeKind::M5);
  EXPECT_EQ(message.kind, app::MessageKind::Information);
  EXPECT_EQ(message.text, "Done");
  EXPECT_EQ(message.details, "");
}

TEST(DecodeResult, SaysWhatTheTapeWrittenDoesWithTheBlocks) {
  struct Case {
    std::size_t bad;
    convert::TapeKind kind;
    std::string text;
  };
  // Two good blocks come first in both cases, so the bad ones start at block 3. The counts 1 and 2
  // cover the singular and plural wording, and the two kinds of tape the different advice.
  const Case cases[] = {
      {1, convert::TapeKind::M5,
       "1 of 3 blocks is not good: block 3 (bad) at 0:03.00.\nThe tape holds it as it was read. "
       "Another recording of the tape may read it better."},
      {2, convert::TapeKind::Cas,
       "2 of 4 blocks are not good: block 3 (bad) at 0:03.00, block 4 (bad) at 0:04.50.\nA .cas "
       "image cannot hold them, so they were left out; an .m5 tape would keep them. Another "
       "recording of the tape may read them better."},
  };
  for (const Case& c : cases) {
    const app::ResultMessage message = app::DecodeResultMessage(OutcomeWith(2, c.bad, 0), c.kind);
    EXPECT_EQ(message.kind, app::MessageKind::Warning);
    EXPECT_EQ(message.text, c.text);
    EXPECT_EQ(Lines(message.details), c.bad);
  }
}

TEST(DecodeResult, HundredsOfBlocksKeepTheBoxShortAndListEveryOneInTheDetails) {
  const app::ResultMessage message =
      app::DecodeResultMessage(OutcomeWith(10, 362, 2), convert::TapeKind::M5);
  // Searching backwards from position 0 can match only at the start, so a result of 0 means that
  // the text begins with these words.
  EXPECT_EQ(message.text.rfind("364 of 374 blocks are not good: block 11 (bad) at 0:15.00, ", 0),
            0u)
      << message.text;
  // Of the 364 blocks that are not good (362 + 2), the box names 5 and counts the other 359.
  EXPECT_NE(message.text.find(", and 359 more, listed under Show Details and in the memo."),
            std::string::npos)
      << message.text;
  EXPECT_LE(Lines(message.text), 2u);
  EXPECT_EQ(Lines(message.details), 364u);
  // The last block has index 373, and 373 * 1.5 = 559.5 seconds, which is 9:19.50.
  EXPECT_NE(message.details.find("block 374 (truncated) at 9:19.50"), std::string::npos);
}

}  // namespace

// Signal left unread makes the tape incomplete though every block read is good: the box warns,
// naming each stretch, beside the blocks that are not good.
TEST(DecodeResult, UnreadSignalIsNamedBesideTheBlocksNotGood) {
  struct Case {
    std::size_t bad;
    std::string text;
  };
  // With no bad block the text starts at the stretch and leaves out the sentence on what the tape
  // holds; with one, both are named and the advice turns plural.
  const Case cases[] = {
      {0,
       "1 stretch of tape signal was not read: 0:02.00 to 0:02.75.\nAnother recording of the "
       "tape may read it better."},
      {1,
       "1 of 3 blocks is not good: block 3 (bad) at 0:03.00.\n1 stretch of tape signal was not "
       "read: 0:02.00 to 0:02.75.\nThe tape holds it as it was read. Another recording of the "
       "tape may read them better."},
  };
  for (const Case& c : cases) {
    convert::DecodeOutcome outcome = OutcomeWith(2, c.bad, 0);
    decode::UnreadStretch stretch;
    stretch.startSeconds = 2.0;
    stretch.endSeconds = 2.75;
    outcome.unread.push_back(stretch);
    const app::ResultMessage message = app::DecodeResultMessage(outcome, convert::TapeKind::M5);
    EXPECT_EQ(message.kind, app::MessageKind::Warning);
    EXPECT_EQ(message.text, c.text);
    // One line for each bad block and one for the stretch.
    EXPECT_EQ(Lines(message.details), c.bad + 1);
    EXPECT_NE(message.details.find("signal not read from 0:02.00 to 0:02.75"), std::string::npos);
  }
}

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "Errors.h"
#include "PictureDrawing.h"
#include "PictureLayout.h"
#include "RecordingPicture.h"
#include "TestFiles.h"

namespace {

using decode::BlockStatus;
using picture::Colour;

// Ten seconds at 1000 frames a second in 100 bins: a tone from 1 s to 9 s, silence around it;
// a good, a bad, a repaired and a truncated block, and a stretch left unread.
convert::DecodeOutcome Outcome(BlockStatus second = BlockStatus::Bad) {
  convert::DecodeOutcome outcome;
  outcome.seconds = 10;
  outcome.overview.sampleRate = 1000;
  outcome.overview.frames = 10000;
  outcome.overview.framesPerBin = 100;
  for (int i = 0; i < 100; ++i) {
    const float level = i >= 10 && i < 90 ? 0.5f : 0.0f;
    outcome.overview.bins.push_back({-level, level});
  }
  const struct {
    double start, end;
    BlockStatus status;
  } blocks[] = {{1, 2.5, BlockStatus::Good},
                {3, 4.5, second},
                {5, 6, BlockStatus::Repaired},
                {8, 9, BlockStatus::Truncated}};
  for (const auto& b : blocks) {
    decode::DecodedBlock block;
    block.index = outcome.blocks.size();
    block.startSeconds = b.start;
    block.endSeconds = b.end;
    block.status = b.status;
    outcome.blocks.push_back(block);
  }
  outcome.unread.push_back({6500, 7500, 6.5, 7.5});
  outcome.found = outcome.blocks.size();
  return outcome;
}

struct SurfaceDeleter {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

Colour PixelAt(cairo_surface_t* surface, double x, double y) {
  cairo_surface_flush(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  std::uint32_t pixel;
  std::memcpy(&pixel, data + int(y) * stride + int(x) * 4, 4);
  return {std::uint8_t(pixel >> 16), std::uint8_t(pixel >> 8), std::uint8_t(pixel)};
}

std::string Text(const testing_support::Bytes& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

TEST(PictureFiles, PngShowsEveryBlockInItsStateColourAndTheUnreadStretch) {
  testing_support::TempDir dir;
  const std::string path = dir.path() + "/take.PNG";
  const convert::DecodeOutcome outcome = Outcome();
  picture::WriteRecordingPicture(outcome, path);

  const Surface surface(cairo_image_surface_create_from_png(path.c_str()));
  ASSERT_EQ(cairo_surface_status(surface.get()), CAIRO_STATUS_SUCCESS);
  ASSERT_EQ(cairo_image_surface_get_width(surface.get()), picture::kFileWidth);
  ASSERT_EQ(cairo_image_surface_get_height(surface.get()), picture::kFileHeight);

  const picture::PictureInput input = picture::PictureOf(outcome);
  const picture::PictureLayout layout(input, picture::kFileWidth, picture::kFileHeight);
  const double blockY = layout.BlockRow().top + layout.BlockRow().height / 2;
  const auto middleOf = [](const picture::Box& box) { return box.left + box.width / 2; };
  for (std::size_t i = 0; i < input.blocks.size(); ++i) {
    EXPECT_EQ(PixelAt(surface.get(), middleOf(layout.BlockBox(i)), blockY),
              picture::StateColour(input.blocks[i].state))
        << "block " << i;
  }
  EXPECT_EQ(PixelAt(surface.get(), middleOf(layout.UnreadBox(0)),
                    layout.UnreadRow().top + layout.UnreadRow().height / 2),
            picture::kUnreadColour);
  // Between blocks the row is background; the tone's level is drawn where it plays, at half
  // the level's height above the middle line at most, and not in the silence before it.
  EXPECT_EQ(PixelAt(surface.get(), layout.XOfSeconds(2.75), blockY), picture::kBackgroundColour);
  const double levelMiddle = layout.LevelArea().top + layout.LevelArea().height / 2;
  const double toneY = levelMiddle - layout.LevelArea().height / 4;
  EXPECT_EQ(PixelAt(surface.get(), layout.XOfSeconds(2.75), toneY), picture::kLevelColour);
  EXPECT_NE(PixelAt(surface.get(), layout.XOfSeconds(0.5), toneY), picture::kLevelColour);
}

// Besides its colour: a cross above a bad block, a cut above a truncated one, whose bar fills
// only the row's lower half, and no mark above a good or repaired one.
TEST(PictureFiles, BadAndTruncatedBlocksAreMarkedAndTruncatedBarsCutShort) {
  const convert::DecodeOutcome outcome = Outcome();
  const testing_support::Bytes png =
      picture::RecordingPictureBytes(outcome, picture::FileFormat::Png);
  testing_support::TempDir dir;
  testing_support::WriteFile(dir / "cues.png", png);
  const Surface surface(cairo_image_surface_create_from_png((dir / "cues.png").c_str()));
  ASSERT_EQ(cairo_surface_status(surface.get()), CAIRO_STATUS_SUCCESS);
  const picture::PictureInput input = picture::PictureOf(outcome);
  const picture::PictureLayout layout(input, picture::kFileWidth, picture::kFileHeight);
  const picture::Box& marks = layout.MarkRow();
  // How many dark pixels lie in the mark row within a few pixels of x.
  const auto darkNear = [&](double x) {
    int dark = 0;
    for (int dx = -5; dx <= 5; ++dx) {
      for (double y = marks.top; y < marks.top + marks.height; ++y) {
        const Colour c = PixelAt(surface.get(), x + dx, y);
        if (c.red + c.green + c.blue < 3 * 0x80) ++dark;
      }
    }
    return dark;
  };
  const auto middleOf = [](const picture::Box& box) { return box.left + box.width / 2; };
  ASSERT_EQ(layout.Runs().size(), 4u);
  for (std::size_t i = 0; i < input.blocks.size(); ++i) {
    const BlockStatus status = outcome.blocks[i].status;
    const bool marked = status == BlockStatus::Bad || status == BlockStatus::Truncated;
    EXPECT_EQ(darkNear(middleOf(layout.BlockBox(i))) > 4, marked) << "block " << i;
  }
  const picture::Box truncated = layout.BlockBox(3);
  const picture::Box& row = layout.BlockRow();
  EXPECT_EQ(PixelAt(surface.get(), middleOf(truncated), row.top + 2), picture::kBackgroundColour);
  EXPECT_EQ(PixelAt(surface.get(), middleOf(truncated), row.top + row.height - 2),
            picture::StateColour(picture::BlockState::Truncated));
  const picture::Box good = layout.BlockBox(0);
  EXPECT_EQ(PixelAt(surface.get(), middleOf(good), row.top + 2),
            picture::StateColour(picture::BlockState::Good));
}

// Crowded blocks are drawn as runs in their worst state, each with its count where it fits.
TEST(PictureFiles, CrowdedBlocksAreDrawnAsRunsInTheirWorstState) {
  convert::DecodeOutcome outcome;
  outcome.seconds = 15000;
  for (std::size_t i = 0; i < 30000; ++i) {
    decode::DecodedBlock block;
    block.index = i;
    block.startSeconds = double(i) * 0.5;
    block.endSeconds = block.startSeconds + 0.3;
    block.status = i % 1000 == 500 ? BlockStatus::Bad : BlockStatus::Good;
    outcome.blocks.push_back(block);
  }
  testing_support::TempDir dir;
  picture::WriteRecordingPicture(outcome, dir / "crowd.png");
  const Surface surface(cairo_image_surface_create_from_png((dir / "crowd.png").c_str()));
  ASSERT_EQ(cairo_surface_status(surface.get()), CAIRO_STATUS_SUCCESS);
  const picture::PictureInput input = picture::PictureOf(outcome);
  const picture::PictureLayout layout(input, picture::kFileWidth, picture::kFileHeight);
  const picture::Box& row = layout.BlockRow();
  std::size_t bad = 0;
  for (const picture::BlockRun& run : layout.Runs()) {
    ASSERT_GT(run.count, 1u);
    // Just inside the bar's left edge, clear of the count in its middle.
    const Colour at = PixelAt(surface.get(), run.box.left + 2, row.top + 2);
    EXPECT_EQ(at, picture::StateColour(run.worst)) << run.first;
    if (run.worst == picture::BlockState::Bad) ++bad;
    // The count is written in the bar: some pixel in its middle differs from the bar. The last
    // run may end too short for it.
    if (&run == &layout.Runs().back()) continue;
    bool written = false;
    for (double x = run.box.left + 3; x < run.box.left + run.box.width - 3; ++x) {
      written = written || PixelAt(surface.get(), x, row.top + row.height / 2) !=
                               picture::StateColour(run.worst);
    }
    EXPECT_TRUE(written) << run.first;
  }
  EXPECT_EQ(bad, 30u);
}

TEST(PictureFiles, SvgHasThePicturesSizeAndTheBadColourOnlyWithABadBlock) {
  testing_support::TempDir dir;
  const std::string withBad = dir.path() + "/bad.svg";
  picture::WriteRecordingPicture(Outcome(BlockStatus::Bad), withBad);
  // In memory, for a caller that writes it by its own rules.
  const testing_support::Bytes withoutBad =
      picture::RecordingPictureBytes(Outcome(BlockStatus::Good), picture::FileFormat::Svg);

  const std::string bad = Text(testing_support::ReadFile(withBad));
  const std::string good = Text(withoutBad);
  EXPECT_EQ(good.rfind("<?xml", 0), 0u);
  EXPECT_EQ(bad.rfind("<?xml", 0), 0u);
  EXPECT_NE(bad.find("width=\"1200pt\" height=\"300pt\""), std::string::npos);
  EXPECT_NE(bad.find("</svg>"), std::string::npos);
  // Cairo writes colours as percentages: the bad red, b9 0e 11, is rgb(72.5...%,5.4...%,...).
  const std::string badRed = "rgb(72.5";
  EXPECT_NE(bad.find(badRed), std::string::npos);
  // The legend shows every colour; without a bad block the red is drawn there alone.
  std::size_t inBad = 0, inGood = 0;
  for (std::size_t at = bad.find(badRed); at != std::string::npos; at = bad.find(badRed, at + 1))
    ++inBad;
  for (std::size_t at = good.find(badRed); at != std::string::npos; at = good.find(badRed, at + 1))
    ++inGood;
  EXPECT_GT(inBad, inGood);
}

TEST(PictureFiles, AnotherEndingOrAMissingFolderFailsWithTheMessageAndWritesNothing) {
  testing_support::TempDir dir;
  const convert::DecodeOutcome outcome = Outcome();
  const std::string jpeg = dir.path() + "/take.jpg";
  try {
    picture::WriteRecordingPicture(outcome, jpeg);
    FAIL() << "no failure";
  } catch (const tape::Error& failure) {
    EXPECT_EQ(std::string(failure.what()),
              "The picture \"" + jpeg + "\" must be named .png or .svg");
  }
  const std::string missing = dir.path() + "/no/take.png";
  try {
    picture::WriteRecordingPicture(outcome, missing);
    FAIL() << "no failure";
  } catch (const tape::FileError& failure) {
    EXPECT_EQ(std::string(failure.what()),
              "Cannot create file \"" + missing + "\". No such file or directory");
  }
  EXPECT_TRUE(testing_support::FolderEntries(dir.path()).empty());
}

// An hour of blocks, a few pixels' worth each: the one bad block is still drawn red, and the
// level's tint stays a tint.
TEST(PictureFiles, OneBadBlockAmongThousandsStillShows) {
  testing_support::TempDir dir;
  convert::DecodeOutcome outcome;
  outcome.seconds = 3600;
  for (std::size_t i = 0; i < 4000; ++i) {
    decode::DecodedBlock block;
    block.index = i;
    block.startSeconds = double(i) * 0.9;
    block.endSeconds = block.startSeconds + 0.8;
    block.status = i == 2000 ? BlockStatus::Bad : BlockStatus::Good;
    outcome.blocks.push_back(block);
  }
  const std::string path = dir.path() + "/hour.png";
  picture::WriteRecordingPicture(outcome, path);
  const Surface surface(cairo_image_surface_create_from_png(path.c_str()));
  ASSERT_EQ(cairo_surface_status(surface.get()), CAIRO_STATUS_SUCCESS);
  const picture::PictureInput input = picture::PictureOf(outcome);
  const picture::PictureLayout layout(input, picture::kFileWidth, picture::kFileHeight);
  const picture::Box bad = layout.BlockBox(2000);
  const double x = bad.left + bad.width / 2;
  EXPECT_EQ(PixelAt(surface.get(), x, layout.BlockRow().top + 2),
            picture::StateColour(picture::BlockState::Bad));
  const Colour tint = PixelAt(surface.get(), layout.XOfSeconds(100), layout.LevelArea().top + 4);
  EXPECT_NE(tint, picture::StateColour(picture::BlockState::Good));
  EXPECT_NE(tint, picture::kBackgroundColour);
}

}  // namespace

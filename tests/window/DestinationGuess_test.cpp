/*
 * Checks the destination path guessed from a source path and a conversion type, first where the
 * guessed name is free, then where files already hold it and a number must be added.
 */
#include "DestinationGuess.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "TestFiles.h"

namespace {

using app::ConversionType;
using testing_support::TempDir;

TEST(DestinationGuess, BesideTheSourceWithTheTypesExtension) {
  TempDir dir;
  struct Case {
    std::string source;
    ConversionType type;
    std::string guess;
  };
  // A dot counts as an extension only inside the last name, so "rel.v2/take" gains ".m5" and
  // ".hidden" stays whole. The relative rows need a working folder without those .m5 files, or a
  // numbered name would come back.
  const Case cases[] = {
      {dir / "side-a.flac", ConversionType::RecordingToM5, dir / "side-a.m5"},
      {dir / "take.wav", ConversionType::WaveToM5, dir / "take.m5"},
      {dir / "game.m5", ConversionType::M5ToWave, dir / "game.wav"},
      {dir / "game.cas", ConversionType::M5ToWave, dir / "game.wav"},
      {dir / "noext", ConversionType::M5ToWave, dir / "noext.wav"},
      {dir / ".hidden", ConversionType::WaveToM5, dir / ".hidden.m5"},
      {"rel.v2/take", ConversionType::WaveToM5, "rel.v2/take.m5"},
      {"take.wav", ConversionType::WaveToM5, "take.m5"},
      {"", ConversionType::WaveToM5, ""},
      {dir.path() + "/", ConversionType::WaveToM5, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(app::GuessDestination(c.source, c.type), c.guess) << c.source;
  }
}

TEST(DestinationGuess, NeverNamesAFileThatIsThere) {
  TempDir dir;
  testing_support::WriteFile(dir / "game.m5", {});
  // The source itself, for a type whose extension it has.
  EXPECT_EQ(app::GuessDestination(dir / "game.m5", ConversionType::WaveToM5), dir / "game-2.m5");
  testing_support::WriteFile(dir / "game.wav", {});
  testing_support::WriteFile(dir / "game-2.wav", {});
  // A dangling link still occupies its name, though a check that follows links would report
  // nothing there. With game.wav, -2 and -3 taken, the guess must reach -4.
  ASSERT_EQ(::symlink("nowhere", (dir / "game-3.wav").c_str()), 0);
  EXPECT_EQ(app::GuessDestination(dir / "game.m5", ConversionType::M5ToWave), dir / "game-4.wav");
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

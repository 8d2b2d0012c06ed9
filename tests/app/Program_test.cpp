// The tallowin program run as a real process, with no display in its environment: what a
// script that calls it sees.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "Process.h"
#include "TestFiles.h"
#include "TestTools.h"

namespace {

using testing_support::Bytes;
using testing_support::FileExists;
using testing_support::Outcome;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

// GoogleTest builds a new fixture for each test, so no test sees another's files. Inputs and
// results go in dir, while scratch is the program's temporary directory, kept apart so that a test
// can look there for leftovers.
class ProgramTest : public testing::Test {
 protected:
  // Runs tallowin with arguments, headless, with a private TMPDIR, plus extra ("NAME=value").
  Outcome Run(const std::vector<std::string>& arguments,
              const std::vector<std::string>& extra = {}) {
    return testing_support::RunProcess(TALLOWIN_EXE, arguments, scratch.path(), scratch.path(),
                                       extra);
  }

  TempDir dir;
  TempDir scratch;
  // One header block "H", L = 1, data 0x55, checksum 0x55.
  const Bytes tape = {0x48, 0x01, 0x55, 0x55};
};

// The switches are written in mixed case on purpose, since both spellings have to work. The second
// run gives no /TYPE and must still turn the wave into a tape.
TEST_F(ProgramTest, SilentRoundTripPrintsNothingAndExitsZero) {
  WriteFile(dir / "in.m5", tape);
  const Outcome toWave = Run({"/src", dir / "in.m5", "/dst", dir / "out.wav", "/Type", "m2w",
                              "/SAMPLERATE", "44100", "/silent"});
  EXPECT_EQ(toWave.status, 0);
  EXPECT_EQ(toWave.out, "");
  EXPECT_EQ(toWave.err, "");
  // A 44-byte header and 14154 samples of two bytes: 44 + 28308 = 28352. That is twice the 7077
  // samples the same tape takes at 22050.
  EXPECT_EQ(ReadFile(dir / "out.wav").size(), 28352u);

  const Outcome toTape = Run({"/SILENT", "/SRC", dir / "out.wav", "/DST", dir / "back.m5"});
  EXPECT_EQ(toTape.status, 0);
  EXPECT_EQ(toTape.out, "");
  EXPECT_EQ(toTape.err, "");
  EXPECT_EQ(ReadFile(dir / "back.m5"), tape);
}

// A script can rely on three things when a silent run fails: status 1, nothing on standard output,
// and exactly the message with one newline on standard error.
TEST_F(ProgramTest, SilentFailurePrintsTheMessageAsOneLineAndExitsOne) {
  WriteFile(dir / "in.m5", tape);
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"/TYPE", "M2W", "/SRC", dir / "missing.m5", "/DST", dir / "out.wav"},
       "Cannot open file \"" + dir / "missing.m5" + "\". No such file or directory"},
      {{"/TYPE", "M2W", "/SRC", dir / "in.m5", "/DST", dir / "no/such/out.wav"},
       "Cannot create file \"" + dir / "no/such/out.wav" + "\". No such file or directory"},
      {{"/SRC", dir / "in.m5", "/DST", dir / "out.m5", "/SAMPLERATE", "abc"},
       "'abc' is not a valid integer value"},
      // The source was the last argument: its value reads as empty.
      {{"/DST", dir / "out.wav", "/TYPE", "M2W", "/SRC"},
       "Cannot open file \"\". No such file or directory"},
  };
  for (const Case& c : cases) {
    // /SILENT goes in front because the last case needs /SRC to stay the final argument. Appended,
    // it would be taken as the value of /SRC.
    std::vector<std::string> arguments = {"/SILENT"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const Outcome outcome = Run(arguments);
    EXPECT_EQ(outcome.status, 1) << c.message;
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, c.message + "\n");
  }
  // No failed run may leave a destination behind, not even an empty one.
  EXPECT_FALSE(FileExists(dir / "out.wav"));
  EXPECT_FALSE(FileExists(dir / "out.m5"));
}

// "recording to m5" from a script: the report on standard output, the status says whether every
// block was good.
TEST_F(ProgramTest, SilentRecordingToM5PrintsTheReportAndItsStatus) {
  // Status 3 keeps "converted, but a block is bad" apart from status 1, where the conversion
  // itself failed.
  struct Case {
    bool damaged;
    int status;
    const char* word;
  };
  for (const Case& c : {Case{false, 0, "  good  "}, Case{true, 3, "  bad  "}}) {
    Bytes recorded = tape;
    // Flips one bit of the checksum, 0x55 to 0x45, while the data still adds up to 0x55. The block
    // can be read but no longer agrees with its checksum.
    if (c.damaged) recorded.back() ^= 0x10;
    WriteFile(dir / "rec.m5", recorded);
    // With /FIXCRC 0 the wrong checksum has to reach the wave as it is. The last check in the loop
    // relies on this when it expects the damaged bytes back.
    ASSERT_EQ(Run({"/SILENT", "/TYPE", "M2W", "/SRC", dir / "rec.m5", "/DST", dir / "rec.wav",
                   "/SAMPLERATE", "44100", "/FIXCRC", "0"})
                  .status,
              0);
    const Outcome outcome =
        Run({"/silent", "/type", "rec", "/src", dir / "rec.wav", "/dst", dir / "back.m5"});
    EXPECT_EQ(outcome.status, c.status) << outcome.err;
    EXPECT_EQ(outcome.err, "");
    // One block line and the summary.
    ASSERT_EQ(std::count(outcome.out.begin(), outcome.out.end(), '\n'), 2) << outcome.out;
    // rfind with position 0 can match only at the very start, so this is a test for a prefix.
    EXPECT_EQ(outcome.out.rfind("1  H  1 byte", 0), 0u) << outcome.out;
    EXPECT_NE(outcome.out.find(c.word), std::string::npos) << outcome.out;
    // The newline in the pattern pins the summary to the start of the second line.
    EXPECT_NE(outcome.out.find("\n1 block: "), std::string::npos) << outcome.out;
    // Even a bad block is written out, byte for byte as it was recorded.
    EXPECT_EQ(ReadFile(dir / "back.m5"), recorded);
  }

  // No destination is given here, and the missing source is still what gets reported.
  const Outcome missing = Run({"/SILENT", "/TYPE", "REC", "/SRC", dir / "none.wav"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err,
            "Cannot open file \"" + dir / "none.wav" + "\". No such file or directory\n");
}

// Silent runs on recordings that lame (an MP3 without a tag) and sox (Sun/NeXT audio) wrote:
// "m5 to wave" refuses them as sources, no type writes over a file of the other kind, and
// "recording to m5" reads the MP3. Each refusal is one line, and nothing is written.
TEST_F(ProgramTest, SilentRunsTellRecordingsFromTapes) {
  // A missing tool fails the test instead of skipping it, so both programs must be installed
  // wherever these tests run.
  ASSERT_TRUE(testing_support::ToolInstalled("lame"));
  ASSERT_TRUE(testing_support::ToolInstalled("sox"));
  WriteFile(dir / "in.m5", tape);
  ASSERT_EQ(Run({"/SILENT", "/TYPE", "M2W", "/SRC", dir / "in.m5", "/DST", dir / "rec.wav",
                 "/SAMPLERATE", "44100"})
                .status,
            0);
  const std::string quoted = "'" + dir.path() + "'";
  // keep.mp3 and important.m5 are copies made to serve as destinations that must be refused. Being
  // copies, they can be compared afterwards with rec.mp3 and the tape to show that they were not
  // touched.
  ASSERT_EQ(std::system(("cd " + quoted + " && lame --quiet rec.wav rec.mp3 && " +
                         "sox rec.wav rec.au && cp rec.mp3 keep.mp3 && cp in.m5 important.m5")
                            .c_str()),
            0);
  // An MPEG audio frame starts with the byte 0xFF, while an ID3v2 tag would start with "ID3". This
  // makes sure the program has to recognise the MP3 by its frames alone.
  ASSERT_EQ(ReadFile(dir / "rec.mp3").at(0), 0xFF) << "lame wrote a tag";

  const std::string anotherDestination = " writes a tape, so choose another destination";
  const struct {
    std::vector<std::string> arguments;
    std::string message;
  } refused[] = {
      {{"/TYPE", "M2W", "/SRC", dir / "rec.mp3", "/DST", dir / "out.wav"},
       "The source \"" + dir / "rec.mp3" +
           "\" is a recording (MP3), not a tape: choose \"wave to m5\" or \"recording to m5\""},
      {{"/TYPE", "M2W", "/SRC", dir / "rec.au", "/DST", dir / "out.wav"},
       "The source \"" + dir / "rec.au" +
           "\" is a recording (Sun/NeXT audio), not a tape: choose \"wave to m5\" or "
           "\"recording to m5\""},
      {{"/TYPE", "M2W", "/SRC", dir / "in.m5", "/DST", dir / "important.m5"},
       "The destination \"" + dir / "important.m5" +
           "\" is a tape image: \"m5 to wave\" writes a recording, so choose another "
           "destination"},
      {{"/TYPE", "W2M", "/SRC", dir / "rec.wav", "/DST", dir / "keep.mp3"},
       "The destination \"" + dir / "keep.mp3" + "\" is a recording (MP3): \"wave to m5\"" +
           anotherDestination},
      {{"/TYPE", "REC", "/SRC", dir / "rec.wav", "/DST", dir / "keep.mp3"},
       "The destination \"" + dir / "keep.mp3" + "\" is a recording (MP3): \"recording to m5\"" +
           anotherDestination},
  };
  const Bytes mp3 = ReadFile(dir / "rec.mp3");
  for (const auto& c : refused) {
    std::vector<std::string> arguments = {"/SILENT"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const Outcome outcome = Run(arguments);
    EXPECT_EQ(outcome.status, 1) << c.message;
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, c.message + "\n");
  }
  EXPECT_FALSE(FileExists(dir / "out.wav"));
  EXPECT_EQ(ReadFile(dir / "important.m5"), tape);
  EXPECT_EQ(ReadFile(dir / "keep.mp3"), mp3);
  // scratch is the TMPDIR of each run, so a refused run must not leave this temporary file there
  // either.
  EXPECT_FALSE(FileExists(scratch / "sord1.tmp"));

  // The MP3 refused as a tape above is accepted as a recording, and the lossy coding must not cost
  // a single byte of the tape.
  const Outcome decoded =
      Run({"/SILENT", "/TYPE", "REC", "/SRC", dir / "rec.mp3", "/DST", dir / "back.m5"});
  EXPECT_EQ(decoded.status, 0) << decoded.err;
  EXPECT_EQ(ReadFile(dir / "back.m5"), tape);
}

TEST_F(ProgramTest, WithoutSilentAndWithoutDisplaySaysSoAndConvertsNothing) {
  WriteFile(dir / "in.m5", tape);
  // In the second, "/SILENT" is the source's value, not a switch.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"/TYPE", "M2W", "/SRC", dir / "in.m5", "/DST", dir / "out.wav"},
        std::vector<std::string>{"/SRC", "/SILENT"}, std::vector<std::string>{}}) {
    // The empty argument list belongs here too: started with nothing to do, the program would need
    // a window.
    const Outcome outcome = Run(arguments);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, "");
    EXPECT_NE(outcome.err.find("no window can be opened"), std::string::npos) << outcome.err;
    EXPECT_NE(outcome.err.find("/SILENT"), std::string::npos) << outcome.err;
    // The first newline must also be the last character, which makes the output one complete line.
    EXPECT_EQ(outcome.err.find('\n'), outcome.err.size() - 1) << "not one line: " << outcome.err;
  }
  // A window drawn offscreen could be neither seen nor closed.
  const Outcome offscreen = Run({"/TYPE", "M2W", "/SRC", dir / "in.m5", "/DST", dir / "out.wav"},
                                {"DISPLAY=:0", "QT_QPA_PLATFORM=offscreen"});
  EXPECT_EQ(offscreen.status, 1);
  EXPECT_EQ(offscreen.out, "");
  EXPECT_NE(offscreen.err.find("no window can be opened"), std::string::npos) << offscreen.err;
  EXPECT_EQ(offscreen.err.find('\n'), offscreen.err.size() - 1) << offscreen.err;
  // Two of the runs above name out.wav as destination, one in the loop and the offscreen one, and
  // neither may create it.
  EXPECT_FALSE(FileExists(dir / "out.wav"));
}

// A display that cannot be reached (or no window module): no window opens, and a silent run
// still converts.
TEST_F(ProgramTest, UnreachableDisplay) {
  WriteFile(dir / "in.m5", tape);
  // A display number so high that no server can be expected to answer on it. DISPLAY is set, so
  // the program cannot tell from the environment alone that no window will open.
  const std::vector<std::string> display = {"DISPLAY=:31999"};

  const Outcome interactive = Run({"/SRC", dir / "in.m5"}, display);
  EXPECT_EQ(interactive.status, 1);
  EXPECT_NE(interactive.err.find("no window can be opened"), std::string::npos) << interactive.err;

  const Outcome silent =
      Run({"/SILENT", "/TYPE", "M2W", "/SRC", dir / "in.m5", "/DST", dir / "out.wav"}, display);
  EXPECT_EQ(silent.status, 0) << silent.err;
  // 44 + 14154 = 14198 bytes. The run gives no /SAMPLERATE, so this also fixes the default rate:
  // at 44100 there would be twice as many samples.
  EXPECT_EQ(ReadFile(dir / "out.wav").size(), 44u + 2u * 7077u);  // 7077 samples at 22050
}

// Nobody could dismiss an "Error" box drawn offscreen, so such a silent run goes headless.
TEST_F(ProgramTest, SilentRunOnAnInvisiblePlatformReportsOnStandardError) {
  // The platform is the same offscreen one that makes a run without /SILENT complain about the
  // window. Here the only complaint must be about the missing source.
  const Outcome outcome = Run({"/SILENT", "/TYPE", "M2W", "/SRC", dir / "missing.m5"},
                              {"DISPLAY=:0", "QT_QPA_PLATFORM=offscreen"});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err,
            "Cannot open file \"" + dir / "missing.m5" + "\". No such file or directory\n");
}

// A conversion without a window must not pay for the toolkit's start-up.
TEST_F(ProgramTest, HeadlessRunLoadsNoToolkit) {
  WriteFile(dir / "in.m5", tape);
  // LD_DEBUG=files makes the glibc loader list on standard error the libraries it loads, including
  // those opened while the program runs. Standard error is therefore not empty here, and only the
  // status shows success.
  const Outcome outcome =
      Run({"/SILENT", "/TYPE", "M2W", "/SRC", dir / "in.m5", "/DST", dir / "out.wav"},
          {"LD_DEBUG=files"});
  EXPECT_EQ(outcome.status, 0);
  // Every traced run loads libc, so this proves that the trace was on. Without it the two checks
  // below would pass on empty output.
  EXPECT_NE(outcome.err.find("libc.so"), std::string::npos) << "the loader traced nothing";
  EXPECT_EQ(outcome.err.find("libQt6"), std::string::npos);
  EXPECT_EQ(outcome.err.find("libtallowin_window"), std::string::npos);
}

// Help needs neither a display nor /SILENT: it goes to standard output and exits with 0, so it can
// be piped.
TEST_F(ProgramTest, HelpNamesEverySwitch) {
  const Outcome outcome = Run({"--help"});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.err, "");
  for (const char* word : {"/SRC", "/DST", "/TYPE", "W2M", "M2W", "/SAMPLERATE", "/INVERT",
                           "/FIXCRC", "/SILENT", "tallowin /TYPE"}) {
    EXPECT_NE(outcome.out.find(word), std::string::npos) << word;
  }
}

TEST_F(ProgramTest, Version) {
  const Outcome outcome = Run({"--version"});
  EXPECT_EQ(outcome.status, 0);
  // The whole output is compared, so this line has to change together with the program's version.
  EXPECT_EQ(outcome.out, "Tallowin 1.2\n");
  EXPECT_EQ(outcome.err, "");
}

}  // namespace

#include "FormLogic.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "FailureReport.h"
#include "M5Format.h"
#include "TapeConvert.h"
#include "TestFiles.h"

namespace {

using app::ConversionSettings;
using app::ConversionType;
using app::MessageKind;
using testing_support::Bytes;
using testing_support::FileExists;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

// FormCreate on the settings the switches give, as the program hands them over.
int CreateWith(app::FormView& view, const std::vector<std::string>& arguments) {
  return app::FormCreate(view, app::ApplyCommandLine(arguments, ConversionSettings()));
}

// Records every call in order, and keeps the option boxes' enabled states as the window does.
class FakeView : public app::FormView {
 public:
  ConversionSettings settings;
  bool invertedEnabled = false;
  bool fixChecksumEnabled = false;
  std::vector<std::string> calls;

  ConversionSettings Settings() const override { return settings; }
  void SetSettings(const ConversionSettings& s) override {
    settings = s;
    invertedEnabled = s.Type == ConversionType::WaveToM5;
    fixChecksumEnabled = s.Type == ConversionType::M5ToWave;
    calls.push_back("SetSettings");
  }
  void ClearMemo() override { calls.push_back("ClearMemo"); }
  void AddMemoLine(const std::string& line) override { calls.push_back("memo: " + line); }
  void ShowMessage(MessageKind kind, const std::string& text) override {
    const char* caption = kind == MessageKind::Error     ? "Error: "
                          : kind == MessageKind::Warning ? "Warning: "
                                                         : "Information: ";
    calls.push_back(caption + text);
  }
  void PrintLine(app::OutputStream stream, const std::string& line) override {
    calls.push_back((stream == app::OutputStream::Err ? "err: " : "out: ") + line);
  }
  void ReportFailure(const std::string& text) override { calls.push_back("Failure: " + text); }
  void RequestTermination() override { calls.push_back("RequestTermination"); }
};

// "wave to m5" keeps its intermediate files in $TMPDIR: a private one per test, so that tests
// running at once do not share them.
class Conversion : public testing::Test {
 protected:
  void SetUp() override {
    if (const char* old = std::getenv("TMPDIR")) oldTmpDir = old;
    ASSERT_EQ(setenv("TMPDIR", scratch.path().c_str(), 1), 0);
  }
  void TearDown() override {
    if (oldTmpDir) {
      setenv("TMPDIR", oldTmpDir->c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
  }

  TempDir dir;
  TempDir scratch;
  std::optional<std::string> oldTmpDir;
};

std::uint32_t LittleEndian32(const Bytes& bytes, std::size_t offset) {
  return bytes[offset] | bytes[offset + 1] << 8 | bytes[offset + 2] << 16 |
         static_cast<std::uint32_t>(bytes[offset + 3]) << 24;
}

TEST(FormCreate, WithoutArgumentsSetsTheStartStateAndOnlyThat) {
  FakeView view;
  // Values left from the window's construction: FormCreate replaces every one.
  view.settings.Type = ConversionType::M5ToWave;
  view.settings.Source = "old.m5";
  view.settings.Destination = "old.wav";
  view.settings.SampleRateText = "44100";
  view.settings.Silent = true;
  view.settings.Inverted = true;
  view.settings.FixChecksum = false;

  EXPECT_EQ(CreateWith(view, {}), 0);

  EXPECT_EQ(view.settings, ConversionSettings());
  EXPECT_TRUE(view.invertedEnabled);
  EXPECT_FALSE(view.fixChecksumEnabled);
  ASSERT_FALSE(view.calls.empty());
  EXPECT_EQ(view.calls.front(), "ClearMemo");
  for (const std::string& call : view.calls) {
    EXPECT_TRUE(call == "ClearMemo" || call == "SetSettings") << call;
  }
}

TEST(FormCreate, CommandLineTypeEnablesFixChecksum) {
  FakeView view;
  EXPECT_EQ(CreateWith(view, {"/TYPE", "M2W", "/SAMPLERATE", "8000"}), 0);
  EXPECT_EQ(view.settings.Type, ConversionType::M5ToWave);
  EXPECT_EQ(view.settings.SampleRateText, "8000");
  EXPECT_FALSE(view.invertedEnabled);
  EXPECT_TRUE(view.fixChecksumEnabled);
  EXPECT_EQ(view.calls.back(), "SetSettings");  // no conversion, no box, no termination
}

TEST(FormCreate, SilentFailureShowsTheMessageUnchangedThenTerminates) {
  FakeView view;
  EXPECT_EQ(CreateWith(view, {"/SILENT", "/SAMPLERATE", "abc", "/SRC", "missing.wav"}), 1);
  ASSERT_GE(view.calls.size(), 4u);
  const std::vector<std::string> tail(view.calls.end() - 4, view.calls.end());
  // The message for the script that started the run, then the box.
  EXPECT_EQ(tail, (std::vector<std::string>{"ClearMemo", "err: 'abc' is not a valid integer value",
                                            "Error: 'abc' is not a valid integer value",
                                            "RequestTermination"}));
}

TEST_F(Conversion, SilentSuccessShowsNoBoxAndTerminates) {
  WriteFile(dir / "empty.m5", {});
  FakeView view;
  EXPECT_EQ(CreateWith(view, {"/silent", "/type", "m2w", "/src", dir / "empty.m5", "/dst",
                              dir / "out.wav"}),
            0);
  EXPECT_EQ(ReadFile(dir / "out.wav").size(), 44u);
  ASSERT_GE(view.calls.size(), 2u);
  EXPECT_EQ(view.calls[view.calls.size() - 2], "ClearMemo");
  EXPECT_EQ(view.calls.back(), "RequestTermination");
}

TEST_F(Conversion, SilentEngineFailureReportsTheEngineMessage) {
  FakeView view;
  const std::string missing = dir / "missing.m5";
  EXPECT_EQ(CreateWith(view, {"/SILENT", "/TYPE", "M2W", "/SRC", missing, "/DST", dir / "o"}), 1);
  ASSERT_GE(view.calls.size(), 2u);
  EXPECT_EQ(view.calls[view.calls.size() - 2],
            "Error: Cannot open file \"" + missing + "\". No such file or directory");
  EXPECT_FALSE(FileExists(dir / "o"));
}

TEST_F(Conversion, ConvertClearsTheMemoThenShowsDone) {
  WriteFile(dir / "empty.m5", {});
  FakeView view;
  view.settings.Type = ConversionType::M5ToWave;
  view.settings.Source = dir / "empty.m5";
  view.settings.Destination = dir / "out.wav";

  app::Button1Click(view);
  EXPECT_EQ(view.calls, (std::vector<std::string>{"ClearMemo", "Information: Done"}));
  EXPECT_TRUE(FileExists(dir / "out.wav"));
}

TEST_F(Conversion, ConvertFailureThrowsWithoutDone) {
  FakeView view;
  view.settings.Source = dir / "missing.wav";
  view.settings.Destination = dir / "out.m5";
  EXPECT_THROW(app::Button1Click(view), std::exception);
  EXPECT_EQ(view.calls, std::vector<std::string>{"ClearMemo"});
}

// The window's press of "Convert": the failure report carries the full stop, Done never comes.
TEST_F(Conversion, ConvertClickedReportsTheFailure) {
  FakeView view;
  view.settings.Type = ConversionType::M5ToWave;
  view.settings.Source = dir / "missing.m5";
  view.settings.Destination = dir / "out.wav";
  app::ConvertClicked(view);
  EXPECT_EQ(view.calls, (std::vector<std::string>{
                            "ClearMemo", "Failure: Cannot open file \"" + dir / "missing.m5" +
                                             "\". No such file or directory."}));
}

// The text is converted first, for both types, so no file is opened or created: the message is
// the sample rate's, not the missing source's, and neither the destination nor an
// intermediate file appears.
TEST_F(Conversion, BadSampleRateFailsBeforeAnyFile) {
  WriteFile(dir / "source", Bytes{0x48, 0x01, 0x55, 0x55});
  for (const ConversionType type : {ConversionType::WaveToM5, ConversionType::M5ToWave}) {
    for (const std::string& source : {dir / "source", dir / "missing"}) {
      ConversionSettings settings;
      settings.Type = type;
      settings.Source = source;
      settings.Destination = dir / "destination";
      settings.SampleRateText = "22050 ";
      FakeView view;
      try {
        app::RunConversion(settings, view);
        ADD_FAILURE() << "type " << static_cast<int>(type) << " converted";
      } catch (const std::exception& failure) {
        EXPECT_EQ(std::string(failure.what()), "'22050 ' is not a valid integer value");
      }
      EXPECT_FALSE(FileExists(dir / "destination")) << static_cast<int>(type);
      EXPECT_FALSE(FileExists(scratch / "sord1.tmp")) << static_cast<int>(type);
      EXPECT_TRUE(view.calls.empty());
    }
  }
}

// An empty source tells the two directions apart: "wave to m5" writes an empty tape, "m5 to
// wave" the 44-byte header carrying the sample rate.
TEST_F(Conversion, EachTypeRunsItsDirectionWithTheRate) {
  WriteFile(dir / "empty", {});
  struct Case {
    ConversionType type;
    const char* rate;
    bool wave;
    std::uint32_t rateInHeader;
  };
  for (const Case c : {Case{ConversionType::WaveToM5, "44100", false, 0},
                       Case{ConversionType::M5ToWave, "$5622", true, 22050},
                       Case{ConversionType::M5ToWave, "8000", true, 8000}}) {
    ConversionSettings settings;
    settings.Type = c.type;
    settings.Source = dir / "empty";
    settings.Destination = dir / ("out" + std::string(c.rate));
    settings.SampleRateText = c.rate;
    settings.Silent = true;
    FakeView view;
    app::RunConversion(settings, view);

    const Bytes out = ReadFile(settings.Destination);
    ASSERT_EQ(out.size(), c.wave ? 44u : 0u) << c.rate;
    if (c.wave) {
      EXPECT_EQ(LittleEndian32(out, 24), c.rateInHeader) << c.rate;
    }
    EXPECT_TRUE(view.calls.empty()) << "a box in a silent conversion";
  }
}

// "recording to m5" at 44100 of a header block and a data block, the data block's checksum
// wrong when damaged. The sample-rate text is not read for this type.
TEST_F(Conversion, RecordingToM5ReportsAndSaysWhetherEveryBlockIsGood) {
  struct Case {
    bool damaged;
    bool silent;
    int status;
    std::string box;  // the start of the box's text; empty for none
  };
  for (const Case& c : {Case{false, false, 0, "Information: Done"},
                        Case{true, false, 3, "Warning: 1 of 2 blocks is not good: block 2 (bad)"},
                        Case{false, true, 0, ""}, Case{true, true, 3, ""}}) {
    SCOPED_TRACE(std::string(c.damaged ? "damaged" : "clean") + (c.silent ? ", silent" : ""));
    Bytes tape = tape::MakeBlock('H', Bytes(16, 'A'));
    const Bytes data = tape::MakeBlock('D', Bytes{9, 8, 7});
    tape.insert(tape.end(), data.begin(), data.end());
    if (c.damaged) tape.back() ^= 1;
    WriteFile(dir / "tape.m5", tape);
    tape::M5ToWave(dir / "tape.m5", dir / "tape.wav", false, 44100);

    ConversionSettings settings;
    settings.Type = ConversionType::RecordingToM5;
    settings.Source = dir / "tape.wav";
    settings.Destination = dir / "back.m5";
    settings.SampleRateText = "abc";
    settings.Silent = c.silent;
    FakeView view;
    EXPECT_EQ(app::RunConversion(settings, view), c.status);

    EXPECT_EQ(ReadFile(dir / "back.m5"), tape);
    // Two block lines and the summary in the memo; in a silent run each also on standard
    // output, and no box.
    std::vector<std::string> memo, out, boxes;
    for (const std::string& call : view.calls) {
      if (call.rfind("memo: ", 0) == 0)
        memo.push_back(call.substr(6));
      else if (call.rfind("out: ", 0) == 0)
        out.push_back(call.substr(5));
      else
        boxes.push_back(call);
    }
    ASSERT_EQ(memo.size(), 3u);
    EXPECT_EQ(memo[1].find(c.damaged ? "  bad  " : "  good  ") != std::string::npos, true)
        << memo[1];
    EXPECT_EQ(out, c.silent ? memo : std::vector<std::string>{});
    if (c.box.empty()) {
      EXPECT_TRUE(boxes.empty());
    } else {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].rfind(c.box, 0), 0u) << boxes[0];
    }
  }
}

// FixChecksum reaches "m5 to wave" and Inverted reaches "wave to m5": a tape with a wrong
// checksum, through a WAVE at 44100 and back. Read with the wrong polarity, the frames are
// lost.
TEST_F(Conversion, OptionsReachTheEngine) {
  // "H", L = 2, data 0x10 0xF5, checksum 0x00 where 0x05 belongs.
  const Bytes wrong = {0x48, 0x02, 0x10, 0xF5, 0x00};
  const Bytes repaired = {0x48, 0x02, 0x10, 0xF5, 0x05};
  WriteFile(dir / "tape.m5", wrong);

  struct Case {
    bool fixChecksum;
    bool inverted;
    Bytes back;  // for inverted, what must not come back
  };
  for (const Case& c :
       {Case{false, false, wrong}, Case{true, false, repaired}, Case{false, true, wrong}}) {
    FakeView view;
    ConversionSettings toWave;
    toWave.Type = ConversionType::M5ToWave;
    toWave.Source = dir / "tape.m5";
    toWave.Destination = dir / "tape.wav";
    toWave.SampleRateText = "44100";
    toWave.FixChecksum = c.fixChecksum;
    app::RunConversion(toWave, view);

    ConversionSettings toTape;
    toTape.Source = dir / "tape.wav";
    toTape.Destination = dir / "back.m5";
    toTape.SampleRateText = "0";  // converted, though not used
    toTape.Inverted = c.inverted;
    app::RunConversion(toTape, view);

    const Bytes back = ReadFile(dir / "back.m5");
    if (c.inverted) {
      EXPECT_NE(back, c.back);
    } else {
      EXPECT_EQ(back, c.back) << "fixChecksum " << c.fixChecksum;
    }
    // Read with the wrong polarity nothing is found: the tape is empty, and the memo says
    // where to turn.
    std::vector<std::string> calls{"Information: Done"};
    if (c.inverted) {
      calls.push_back("memo: No block was found: the tape written is empty.");
      calls.push_back(
          "memo: \"recording to m5\" reads recordings at any rate, and those of other programs.");
    }
    calls.push_back("Information: Done");
    EXPECT_EQ(view.calls, calls);
  }
}

}  // namespace

namespace {

// A run refused with message: in a silent run status 1, the line on standard error and in the
// "Error" box; in the window the failure report. The destination is left as it was, and no
// intermediate file of "wave to m5" is made.
void ExpectRefused(const std::vector<std::string>& arguments, const std::string& message,
                   const std::string& destination, const std::string& scratch) {
  const Bytes before = ReadFile(destination);
  for (const bool silent : {false, true}) {
    std::vector<std::string> run = arguments;
    run.push_back(silent ? "/SILENT" : "");
    FakeView view;
    const int status = CreateWith(view, run);
    if (silent) {
      EXPECT_EQ(status, 1) << message;
      EXPECT_EQ(view.calls, (std::vector<std::string>{"ClearMemo", "SetSettings", "ClearMemo",
                                                      "err: " + message, "Error: " + message,
                                                      "RequestTermination"}));
    } else {
      view.calls.clear();
      app::ConvertClicked(view);
      EXPECT_EQ(view.calls, (std::vector<std::string>{
                                "ClearMemo", "Failure: " + app::FailureReportText(message)}));
    }
    EXPECT_EQ(ReadFile(destination), before) << message;
    EXPECT_FALSE(FileExists(scratch + "/sord1.tmp")) << message;
  }
}

// Two MPEG-1 Layer III frame headers (128 kbit/s, 44100 Hz) one frame of 417 bytes apart: an
// MP3 without a tag, as lame writes by default.
Bytes UntaggedMpeg() {
  const Bytes header = {0xFF, 0xFB, 0x90, 0x00};
  Bytes bytes(1000, 0);
  std::copy(header.begin(), header.end(), bytes.begin());
  std::copy(header.begin(), header.end(), bytes.begin() + 417);
  return bytes;
}

// A recording handed to "m5 to wave" is refused with one line before anything is written, in
// the window and in a silent run alike; a tape whose first block only looks like letters is not.
TEST_F(Conversion, M5ToWaveRefusesARecordingBeforeWritingAnything) {
  Bytes tape = tape::MakeBlock('H', Bytes(16, 'A'));
  WriteFile(dir / "tape.m5", tape);
  tape::M5ToWave(dir / "tape.m5", dir / "take.wav", false, 44100);
  WriteFile(dir / "take.flac", Bytes{'f', 'L', 'a', 'C', 0, 0, 0, 0x22});
  WriteFile(dir / "take.au", Bytes{'.', 's', 'n', 'd', 0, 0, 0, 0x18, 0, 0, 0, 0});
  WriteFile(dir / "take.mp3", UntaggedMpeg());
  WriteFile(dir / "out.wav", Bytes{1, 2, 3});
  for (const auto& [name, kind] : {std::pair<std::string, std::string>{"take.wav", "WAVE"},
                                   {"take.flac", "FLAC"},
                                   {"take.au", "Sun/NeXT audio"},
                                   {"take.mp3", "MP3"}}) {
    ExpectRefused({"/TYPE", "M2W", "/SRC", dir / name, "/DST", dir / "out.wav"},
                  "The source \"" + (dir / name) + "\" is a recording (" + kind +
                      "), not a tape: choose \"wave to m5\" or \"recording to m5\"",
                  dir / "out.wav", scratch.path());
  }
  // The tape itself still converts.
  FakeView view;
  CreateWith(view, {"/TYPE", "M2W", "/SRC", dir / "tape.m5", "/DST", dir / "out.wav", "/SAMPLERATE",
                    "44100", "/SILENT"});
  EXPECT_EQ(ReadFile(dir / "out.wav"), ReadFile(dir / "take.wav"));
}

// A destination of the other kind is refused before anything is written: "m5 to wave" does not
// write its WAVE over a tape image, the two types that write a tape not over a recording. Over a
// file of the kind the type writes, or one of no kind known, each writes as before.
TEST_F(Conversion, ADestinationOfTheOtherKindIsRefused) {
  const Bytes tape = tape::MakeBlock('H', Bytes(16, 'A'));
  WriteFile(dir / "tape.m5", tape);
  tape::M5ToWave(dir / "tape.m5", dir / "take.wav", false, 44100);
  const Bytes cas = {'S', 'O', 'R', 'D', 'M', '5', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  WriteFile(dir / "important.m5", tape);
  WriteFile(dir / "game.cas", cas);
  WriteFile(dir / "cas-named.wav", cas);
  WriteFile(dir / "keep.wav", ReadFile(dir / "take.wav"));
  WriteFile(dir / "keep.mp3", UntaggedMpeg());
  WriteFile(dir / "keep.flac", Bytes{'f', 'L', 'a', 'C', 0, 0, 0, 0x22});
  const std::string toWave =
      "\" is a tape image: \"m5 to wave\" writes a recording, so choose "
      "another destination";
  const struct {
    std::string type;
    std::string destination;
    std::string message;  // after "The destination \"path"
  } cases[] = {
      {"M2W", "important.m5", toWave},
      {"M2W", "game.cas", toWave},
      {"M2W", "cas-named.wav", toWave},
      {"W2M", "keep.wav",
       "\" is a recording (WAVE): \"wave to m5\" writes a tape, so choose another destination"},
      {"W2M", "keep.mp3",
       "\" is a recording (MP3): \"wave to m5\" writes a tape, so choose another destination"},
      {"REC", "keep.flac",
       "\" is a recording (FLAC): \"recording to m5\" writes a tape, so choose another "
       "destination"},
      {"REC", "keep.wav",
       "\" is a recording (WAVE): \"recording to m5\" writes a tape, so choose another "
       "destination"},
  };
  for (const auto& c : cases) {
    const std::string source = c.type == "M2W" ? dir / "tape.m5" : dir / "take.wav";
    ExpectRefused({"/TYPE", c.type, "/SRC", source, "/DST", dir / c.destination},
                  "The destination \"" + (dir / c.destination) + c.message, dir / c.destination,
                  scratch.path());
  }

  // Over a file of its own kind, or of none known, each type writes as before.
  const Bytes notes = {'n', 'o', 't', 'e', 's'};
  for (const auto& [type, destination] : {std::pair<std::string, std::string>{"M2W", "old.wav"},
                                          {"M2W", "notes.txt"},
                                          {"W2M", "old.m5"},
                                          {"W2M", "notes.txt"},
                                          {"REC", "old.m5"},
                                          {"REC", "notes.txt"}}) {
    WriteFile(dir / "old.wav", Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'});
    WriteFile(dir / "old.m5", tape::MakeBlock('D', Bytes(3, 1)));
    WriteFile(dir / "notes.txt", notes);
    const std::string source = type == "M2W" ? dir / "tape.m5" : dir / "take.wav";
    FakeView view;
    EXPECT_EQ(CreateWith(view, {"/TYPE", type, "/SRC", source, "/DST", dir / destination,
                                "/SAMPLERATE", "44100", "/SILENT"}),
              0)
        << type << " " << destination;
    EXPECT_EQ(ReadFile(dir / destination), type == "M2W" ? ReadFile(dir / "take.wav") : tape)
        << type << " " << destination;
  }
}

// A view that asks to stop at the first sign of progress.
class CancellingView : public FakeView {
 public:
  bool CancelRequested() const override { return true; }
  void ShowProgress(double) override { ++progress; }
  int progress = 0;
};

// Every type stops when asked, through its progress; a silent run is never asked.
TEST_F(Conversion, ACancelledRunLeavesTheDestinationAndSaysCancelled) {
  Bytes tape = tape::MakeBlock('H', Bytes(16, 'A'));
  WriteFile(dir / "tape.m5", tape);
  tape::M5ToWave(dir / "tape.m5", dir / "take.wav", false, 44100);
  const Bytes old{7, 7, 7};
  struct Case {
    ConversionType type;
    const char* typeSwitch;
    const char* source;
    const char* destination;
  };
  for (const Case& c : {Case{ConversionType::RecordingToM5, "REC", "take.wav", "back.m5"},
                        Case{ConversionType::WaveToM5, "W2M", "take.wav", "back.m5"},
                        Case{ConversionType::M5ToWave, "M2W", "tape.m5", "back.wav"}}) {
    SCOPED_TRACE(c.typeSwitch);
    WriteFile(dir / c.destination, old);
    CancellingView view;
    view.settings.Type = c.type;
    view.settings.Source = dir / c.source;
    view.settings.Destination = dir / c.destination;
    view.settings.SampleRateText = "44100";
    app::ConvertClicked(view);
    EXPECT_GE(view.progress, 1);
    EXPECT_EQ(view.calls, (std::vector<std::string>{"ClearMemo", "memo: Cancelled"}));
    EXPECT_EQ(ReadFile(dir / c.destination), old);
    EXPECT_EQ(testing_support::FolderEntries(dir.path()),
              (std::vector<std::string>{c.destination, "take.wav", "tape.m5"}));

    CancellingView silent;
    app::FormCreate(silent,
                    app::ApplyCommandLine({"/TYPE", c.typeSwitch, "/SRC", dir / c.source, "/DST",
                                           dir / c.destination, "/SAMPLERATE", "44100", "/SILENT"},
                                          ConversionSettings()));
    EXPECT_EQ(silent.progress, 0);
    EXPECT_EQ(ReadFile(dir / c.destination),
              c.type == ConversionType::M5ToWave ? ReadFile(dir / "take.wav") : tape);
    std::filesystem::remove(dir / c.destination);
  }
}

// The window is handed the picture of what was decoded, with each block's report line.
class PictureView : public FakeView {
 public:
  void ShowRecording(const app::RecordingPictureView& recording) override { shown = recording; }
  std::optional<app::RecordingPictureView> shown;
};

TEST_F(Conversion, RecordingToM5HandsThePictureWithTheBlocksLines) {
  Bytes tape = tape::MakeBlock('H', Bytes(16, 'A'));
  const Bytes data = tape::MakeBlock('D', Bytes{9, 8, 7});
  tape.insert(tape.end(), data.begin(), data.end());
  tape.back() ^= 1;
  WriteFile(dir / "tape.m5", tape);
  tape::M5ToWave(dir / "tape.m5", dir / "take.wav", false, 44100);

  PictureView view;
  view.settings.Type = ConversionType::RecordingToM5;
  view.settings.Source = dir / "take.wav";
  view.settings.Destination = dir / "back.m5";
  app::ConvertClicked(view);
  ASSERT_TRUE(view.shown);
  const app::RecordingPictureView& shown = *view.shown;
  ASSERT_EQ(shown.picture.blocks.size(), 2u);
  ASSERT_EQ(shown.blockLines.size(), 2u);
  EXPECT_EQ(shown.picture.blocks[1].state, picture::BlockState::Bad);
  EXPECT_LT(shown.picture.blocks[0].endSeconds, shown.picture.blocks[1].startSeconds);
  EXPECT_EQ(shown.blockLines[1].rfind("2  D  3 bytes  bad", 0), 0u) << shown.blockLines[1];
  EXPECT_FALSE(shown.picture.levels.empty());
  EXPECT_EQ(shown.picture.unread.size(), shown.unreadLines.size());
  // The memo has the lines too, and the box comes after the picture.
  EXPECT_EQ(view.calls.back().rfind("Warning: 1 of 2 blocks is not good", 0), 0u);
}

}  // namespace

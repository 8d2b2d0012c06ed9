// How the commands treat files, as real processes in clean folders: existing destinations kept
// unless forced, outputs checked before work and committed together, "-" wherever a file goes,
// interrupts, and a header name's bytes in every output.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "CliFixtures.h"

namespace {

using namespace cli_testing;

class Files : public ProgramTest {
 protected:
  void SetUp() override {
    Write("game.m5", tape_);
    Write("rec.wav", Wave(Signal(tape_)));
  }
  // The folder's names, without the files a test itself wrote there.
  std::vector<std::string> Entries() const { return testing_support::FolderEntries(dir_.path()); }
  bool HasTemporary() const {
    for (const std::string& name : Entries()) {
      if (name.find(".tallowin-") != std::string::npos) return true;
    }
    return false;
  }
  std::string Text(const std::string& name) const {
    const Bytes bytes = Read(name);
    return std::string(bytes.begin(), bytes.end());
  }

  const Bytes tape_ = MakeTape("GAME", {256, 120, 9});
  const Bytes old_ = {'o', 'l', 'd'};
};

// Every destination, by default or named, is kept unless --force; the refusal comes before any
// work, names the file and the option, and leaves everything as it was.
TEST_F(Files, ExistingDestinationsAreKeptUnlessForced) {
  const struct {
    std::vector<std::string> arguments;
    const char* kept;  // the existing file that must stay
  } cases[] = {
      {{"decode", "rec.wav"}, "rec.m5"},
      {{"decode", "rec.wav", "-o", "named.m5"}, "named.m5"},
      {{"decode", "rec.wav", "-o", "t.m5", "--report", "named.json"}, "named.json"},
      {{"decode", "rec.wav", "-o", "t.m5", "--labels", "named.txt"}, "named.txt"},
      {{"decode", "rec.wav", "-o", "t.m5", "--picture", "named.png"}, "named.png"},
      {{"encode", "game.m5"}, "game.wav"},
      {{"encode", "game.m5", "-o", "named.flac"}, "named.flac"},
      {{"convert", "game.m5", "named.cas"}, "named.cas"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    Write(c.kept, old_);
    std::vector<std::string> arguments;
    for (const std::string& a : c.arguments) {
      arguments.push_back(a.find('.') != std::string::npos ? Path(a) : a);
    }
    const auto refused = Run(arguments);
    EXPECT_EQ(refused.status, 1);
    EXPECT_ONE_LINE_WITH(refused.err, std::string(c.kept) + "\", which exists: --force (-f)");
    EXPECT_EQ(Read(c.kept), old_);
    EXPECT_FALSE(testing_support::FileExists(Path("t.m5")));

    arguments.push_back("--force");
    const auto forced = Run(arguments);
    EXPECT_EQ(forced.status, 0) << forced.err;
    EXPECT_NE(Read(c.kept), old_);
    EXPECT_FALSE(HasTemporary());
    std::remove(Path(c.kept).c_str());
    std::remove(Path("t.m5").c_str());
  }
  // decode then encode: the recording is never replaced by its own tape's synthesis.
  ASSERT_EQ(Run({"decode", Path("rec.wav"), "-q"}).status, 0);
  EXPECT_EQ(Run({"encode", Path("rec.m5")}).status, 1);
  EXPECT_EQ(Read("rec.wav"), Wave(Signal(tape_)));
  // Devices are written as before.
  EXPECT_EQ(Run({"decode", Path("rec.wav"), "-o", "/dev/null", "-q"}).status, 0);
}

// Outputs that are one file, by any name, are a usage error; an output that is a source, one
// in a missing or unwritable folder, fails; all before anything is read or written.
TEST_F(Files, OutputsAreCheckedTogetherBeforeWork) {
  ASSERT_EQ(::symlink(Path("link-target.m5").c_str(), Path("link.json").c_str()), 0);
  Write("link-target.m5", old_);
  ASSERT_EQ(::mkdir(Path("locked").c_str(), 0555), 0);
  const struct {
    std::vector<std::string> arguments;
    int status;
    const char* says;
  } cases[] = {
      {{"decode", Path("rec.wav"), "-o", Path("t.m5"), "--report", Path("t.m5")},
       2,
       "the tape and the report would be one file"},
      {{"decode", Path("rec.wav"), "-o", Path("t.m5"), "--report", Path("./t.m5")}, 2, "one file"},
      {{"decode", Path("rec.wav"), "-o", Path("link-target.m5"), "--report", Path("link.json"),
        "-f"},
       2,
       "one file"},
      {{"decode", Path("rec.wav"), "-o", Path("t.m5"), "--labels", Path("t.m5")}, 2, "one file"},
      {{"decode", Path("rec.wav"), "-o", "-", "--labels", "-"}, 2, "standard output"},
      {{"decode", Path("rec.wav"), "-o", Path("t.m5"), "--report", Path("rec.wav"), "-f"},
       1,
       "same file as the source"},
      {{"decode", Path("rec.wav"), "-o", Path("t.m5"), "--labels", Path("no/dir/l.txt")},
       1,
       "No such file or directory"},
      {{"encode", Path("game.m5"), "-o", Path("no/dir/x.wav")}, 1, "No such file or directory"},
      {{"decode", Path("rec.wav"), "-o", Path("t.m5"), "--report", Path("locked/r.json")},
       1,
       "Permission denied"},
      {{"decode", Path("rec.wav"), "-o", Path("t.mp3")}, 1, "a tape is .m5 or .cas"},
      {{"decode", Path("rec.wav"), "-o", Path("t.m5"), "--picture", Path("p.jpg")},
       1,
       "a picture is .png or .svg"},
      {{"decode", Path("rec.wav"), "-o", Path("t.m5"), "--picture", Path("t.m5")}, 2, "one file"},
      {{"decode", Path("rec.wav"), Path("rec.wav"), "-o", Path("t.m5"), "--picture",
        Path("p.png")},
       2,
       "--picture draws one recording"},
      {{"encode", Path("game.m5"), "-o", Path("x.mp3")}, 1, "written as .wav or .flac"},
      {{"convert", Path("game.m5"), Path("t.wav")}, 1, "a tape is .m5 or .cas"},
  };
  const bool root = ::geteuid() == 0;
  for (const auto& c : cases) {
    if (root && std::string(c.says) == "Permission denied") continue;  // root writes anywhere
    const auto outcome = Run(c.arguments);
    EXPECT_EQ(outcome.status, c.status) << testing::PrintToString(c.arguments);
    EXPECT_ONE_LINE_WITH(outcome.err, c.says);
    EXPECT_TRUE(outcome.out.empty()) << outcome.out;
  }
  EXPECT_FALSE(testing_support::FileExists(Path("t.m5")));
  EXPECT_EQ(Read("link-target.m5"), old_);
  EXPECT_FALSE(HasTemporary());
  // A label folder made for a run that is refused is removed again.
  Write("t.m5", old_);
  EXPECT_EQ(Run({"decode", Path("rec.wav"), Path("rec.wav"), "-o", Path("t.m5"), "--labels",
                 Path("new-folder/")})
                .status,
            1);
  EXPECT_FALSE(testing_support::FileExists(Path("new-folder")));
  ::chmod(Path("locked").c_str(), 0755);
}

// Outputs are one file when their names lead to one place through symbolic links, whether that
// file exists yet or not: refused before any work as any two names of one file are. A link as
// an output is written through to the file it leads to, and stays a link.
TEST_F(Files, OutputsThroughLinksAreTheFilesTheyLeadTo) {
  ASSERT_EQ(::mkdir(Path("sub").c_str(), 0755), 0);
  // Each relative target is read from its own link's folder.
  const std::vector<std::pair<std::string, std::string>> links = {
      {"Z.m5", "z.m5"},          // dangling, to a name given beside it
      {"A.m5", "n.m5"},          // two links to one new name
      {"B.txt", "n.m5"},         //
      {"sub/L.m5", "../n.m5"},   // from a folder, up
      {"C.m5", "sub/step"},      // a chain through a folder
      {"sub/step", "../c.txt"},  //
      {"loop.m5", "./loop.m5"},  // leads round
      {"far.m5", "gone/x.m5"},   // into a folder that does not exist
  };
  for (const auto& [link, to] : links) {
    ASSERT_EQ(::symlink(to.c_str(), Path(link).c_str()), 0) << link;
  }
  const struct {
    std::vector<std::string> outputs;
    int status;
    const char* says;
  } cases[] = {
      {{"-o", "Z.m5", "--labels", "z.m5"}, 2, "the tape and the label track would be one file"},
      {{"-o", "z.m5", "--labels", "Z.m5"}, 2, "would be one file"},
      {{"-o", "A.m5", "--report", "B.txt"}, 2, "the tape and the report would be one file"},
      {{"-o", "sub/L.m5", "--labels", "n.m5"}, 2, "would be one file"},
      {{"-o", "sub/L.m5", "--picture", "sub/../A.m5"}, 2, "would be one file"},
      {{"-o", "C.m5", "--report", "c.txt"}, 2, "would be one file"},
      {{"-o", "loop.m5"}, 1, "Its symbolic links lead round in a loop"},
      {{"-o", "t.m5", "--report", "loop.m5"}, 1, "Its symbolic links lead round in a loop"},
      {{"-o", "far.m5"}, 1, "No such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.outputs));
    std::vector<std::string> arguments = {"decode", Path("rec.wav"), "-q"};
    for (const std::string& a : c.outputs) arguments.push_back(a[0] == '-' ? a : Path(a));
    const auto outcome = Run(arguments);
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_ONE_LINE_WITH(outcome.err, c.says);
  }
  for (const char* made : {"z.m5", "n.m5", "c.txt", "t.m5"}) {
    EXPECT_FALSE(testing_support::FileExists(Path(made))) << made;
  }
  EXPECT_FALSE(HasTemporary());

  // Written through: the files are made where the links lead, and the links stay.
  const auto written = Run({"decode", Path("rec.wav"), "-q", "-o", Path("sub/L.m5"), "--report",
                            Path("C.m5"), "--labels", Path("Z.m5")});
  ASSERT_EQ(written.status, 0) << written.err;
  EXPECT_EQ(Read("n.m5"), tape_);
  EXPECT_NE(Text("c.txt").find("\"blocks\""), std::string::npos);
  EXPECT_NE(Text("z.m5").find("H "), std::string::npos);
  for (const auto& [link, to] : links) {
    struct stat st;
    ASSERT_EQ(::lstat(Path(link).c_str(), &st), 0) << link;
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << link;
  }
  EXPECT_FALSE(HasTemporary());
}

// The picture is committed with the tape, as PNG or SVG by its name.
TEST_F(Files, APictureIsWrittenBesideTheTape) {
  const auto outcome =
      Run({"decode", Path("rec.wav"), "-o", Path("t.m5"), "--picture", Path("p.SVG"), "-q"});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(Read("t.m5"), tape_);
  const std::string svg = Text("p.SVG");
  EXPECT_NE(svg.find("<svg"), std::string::npos);
  ASSERT_EQ(Run({"decode", Path("rec.wav"), "-o", Path("u.m5"), "--picture", Path("p.png"), "-q"})
                .status,
            0);
  const Bytes png = Read("p.png");
  const Bytes signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  ASSERT_GE(png.size(), signature.size());
  EXPECT_TRUE(std::equal(signature.begin(), signature.end(), png.begin()));
  EXPECT_FALSE(HasTemporary());
}

// Cairo is loaded at run time. Where it cannot be (here: a file that is no library, found first
// on the loader's path), --picture fails first, with one line, before the recording is decoded
// or anything is made; a run without a picture needs no Cairo.
TEST_F(Files, APictureWithoutCairoFailsBeforeAnyWork) {
  ASSERT_EQ(::mkdir(Path("nolib").c_str(), 0755), 0);
  Write("nolib/libcairo.so.2", old_);
  Write("t.m5", old_);
  const std::vector<std::string> unloadable = {"LD_LIBRARY_PATH=" + Path("nolib")};
  const std::vector<std::string> cases[] = {
      {"decode", Path("rec.wav"), "-o", Path("new.m5"), "--picture", Path("p.png"), "--labels",
       Path("labels/")},
      {"decode", Path("rec.wav"), "-o", Path("t.m5"), "--picture", Path("p.svg"), "-f"},
  };
  for (const auto& arguments : cases) {
    SCOPED_TRACE(testing::PrintToString(arguments));
    const auto outcome =
        testing_support::RunProcess(TALLOWIN_EXE, arguments, dir_.path(), dir_.path(), unloadable);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_ONE_LINE_WITH(outcome.err, "Cannot draw the picture: Cairo could not be loaded (" +
                                          Path("nolib/libcairo.so.2"));
    // No block lines: nothing was decoded.
    EXPECT_EQ(outcome.out, "");
  }
  EXPECT_EQ(Read("t.m5"), old_);
  for (const char* name : {"new.m5", "p.png", "p.svg", "labels"}) {
    EXPECT_FALSE(testing_support::FileExists(Path(name))) << name;
  }
  EXPECT_FALSE(HasTemporary());
  const auto plain = testing_support::RunProcess(
      TALLOWIN_EXE, {"decode", Path("rec.wav"), "-o", Path("new.m5"), "-q"}, dir_.path(),
      dir_.path(), unloadable);
  EXPECT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(Read("new.m5"), tape_);
}

// A second output that fails after the decoding leaves the first as it was, and nothing else.
TEST_F(Files, AFailingSecondOutputReplacesNothing) {
  Write("t.m5", old_);
  Write("labels.txt", old_);
  const auto outcome = Run({"decode", Path("rec.wav"), "-o", Path("t.m5"), "--labels",
                            Path("labels.txt"), "--report", "/dev/full", "-f", "-q"});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_ONE_LINE_WITH(outcome.err, "Cannot write file \"/dev/full\"");
  EXPECT_EQ(Read("t.m5"), old_);
  EXPECT_EQ(Read("labels.txt"), old_);
  EXPECT_FALSE(HasTemporary());
}

// "-" is standard input or output wherever a file goes.
TEST_F(Files, DashIsStandardInputOrOutputEverywhere) {
  const std::string rec = Quoted(Path("rec.wav"));
  const std::string game = Quoted(Path("game.m5"));
  // The tape on standard output; the block lines then go to standard error.
  const auto tape = Shell("$T decode " + rec + " -o - > " + Quoted(Path("out.m5")));
  EXPECT_EQ(tape.status, 0) << tape.err;
  EXPECT_EQ(Read("out.m5"), tape_);
  EXPECT_NE(tape.err.find("4 blocks: 4 good"), std::string::npos) << tape.err;

  const auto report = Run({"decode", Path("rec.wav"), "-o", Path("r.m5"), "--report", "-"});
  EXPECT_EQ(report.status, 0);
  EXPECT_EQ(nlohmann::json::parse(report.out)["summary"]["good"], 4);
  const auto labels = Run({"decode", Path("rec.wav"), "-o", Path("l.m5"), "--labels", "-", "-q"});
  EXPECT_EQ(labels.status, 0);
  EXPECT_EQ(std::count(labels.out.begin(), labels.out.end(), '\n'), 4) << labels.out;

  // convert from standard input, and to standard output as .m5 or, with --cas, .cas.
  EXPECT_EQ(Shell("$T convert - " + Quoted(Path("in.cas")) + " < " + game).status, 0);
  const Bytes cas = Read("in.cas");
  EXPECT_EQ(Bytes(cas.begin() + 16, cas.end()), tape_);
  EXPECT_EQ(Shell("$T convert " + game + " - --cas > " + Quoted(Path("out.cas"))).status, 0);
  EXPECT_EQ(Read("out.cas"), cas);
  EXPECT_EQ(
      Shell("$T convert " + Quoted(Path("in.cas")) + " - | cat > " + Quoted(Path("o.m5"))).status,
      0);
  EXPECT_EQ(Read("o.m5"), tape_);
  // A recording piped into convert is refused, pointing to decode.
  const auto recording = Shell("cat " + rec + " | $T convert - " + Quoted(Path("no.m5")));
  EXPECT_EQ(recording.status, 1);
  EXPECT_ONE_LINE_WITH(recording.err, "'tallowin decode' reads recordings");

  // info of a tape and of a recording from a pipe.
  const auto tapeInfo = Shell("cat " + game + " | $T info -");
  EXPECT_EQ(tapeInfo.status, 0) << tapeInfo.err;
  EXPECT_NE(tapeInfo.out.find("standard input: tape image (.m5), 4 blocks"), std::string::npos)
      << tapeInfo.out;
  const auto recordingInfo = Shell("cat " + rec + " | $T info - --json");
  EXPECT_EQ(recordingInfo.status, 0) << recordingInfo.err;
  EXPECT_EQ(nlohmann::json::parse(recordingInfo.out)["kind"], "recording");

  // A reader that goes away ends the listing quietly; the tape is written all the same.
  const auto head = Shell("$T decode " + rec + " -o " + Quoted(Path("h.m5")) + " | head -1");
  EXPECT_EQ(head.status, 0) << head.err;
  EXPECT_TRUE(head.err.empty()) << head.err;
  EXPECT_EQ(Read("h.m5"), tape_);
}

// A signal mid-run removes the temporaries, keeps the old files and ends with 128 + its number
// and one line. The recording comes through a pipe that stalls after the first blocks, so the
// run is caught with its tape and report half made; the block line of the first block has
// arrived by then, while the recording is still being piped in.
TEST_F(Files, SignalsLeaveTheOldFilesAndNoTemporary) {
  const Bytes wave = Read("rec.wav");
  const std::size_t half = wave.size() / 2;
  Write("head.wav", Bytes(wave.begin(), wave.begin() + static_cast<std::ptrdiff_t>(half)));
  Write("tail.wav", Bytes(wave.begin() + static_cast<std::ptrdiff_t>(half), wave.end()));
  const struct {
    const char* name;
    int status;
    const char* says;
  } signals[] = {{"INT", 130, "interrupted (SIGINT)"},
                 {"TERM", 143, "terminated (SIGTERM)"},
                 {"HUP", 129, "hung up (SIGHUP)"}};
  for (const auto& s : signals) {
    SCOPED_TRACE(s.name);
    Write("t.m5", old_);
    Write("r.json", old_);
    const std::string script =
        "cd " + Quoted(dir_.path()) +
        " || exit 1\n"
        // The wait below must see this run's line, not the last one's.
        "rm -f out.txt err.txt status.txt\n"
        "mkfifo feed\n"
        "{ cat head.wav; sleep 5; cat tail.wav; } > feed & feeder=$!\n"
        // A background job starts with SIGINT ignored, which the program keeps (as for nohup):
        // env gives it the default back, as an interactive shell would.
        "env --default-signal=INT $T decode - -o t.m5 --report r.json -f < feed > out.txt "
        "2> err.txt &\n"
        "pid=$!; n=0\n"
        "while ! grep -q '  good' out.txt 2>/dev/null && [ $n -lt 200 ]; do sleep 0.05; "
        "n=$((n+1)); done\n"
        "grep -c good out.txt > lines-before.txt\n"
        "kill -" +
        std::string(s.name) + " $pid; wait $pid; echo $? > status.txt; kill $feeder; rm feed\n";
    const auto shell = Shell(script);
    ASSERT_EQ(shell.status, 0) << shell.err;
    EXPECT_EQ(Text("status.txt"), std::to_string(s.status) + "\n");
    EXPECT_NE(Text("lines-before.txt"), "0\n");
    const std::string err = Text("err.txt");
    EXPECT_ONE_LINE_WITH(err, s.says);
    EXPECT_EQ(Read("t.m5"), old_);
    EXPECT_EQ(Read("r.json"), old_);
    EXPECT_FALSE(HasTemporary()) << testing::PrintToString(Entries());
  }
}

// Bytes of a header's name never reach a terminal raw, and every output is valid UTF-8: control
// characters as \xHH, 0xA1 to 0xDF as half-width katakana, other high bytes as U+FFFD; the
// JSON keeps the bytes in hex too.
TEST_F(Files, AHeaderNameIsShownSafelyEverywhere) {
  const std::string name = "\x1B[2J\xB1\xFF\tA";
  const Bytes odd = MakeTape(name, {20});
  Write("odd.m5", odd);
  Write("odd.wav", Wave(Signal(odd)));
  const std::string shown = "\\x1B[2J\xEF\xBD\xB1\xEF\xBF\xBD\\x09A";  // ｱ, U+FFFD
  const auto decoded = Run({"decode", Path("odd.wav"), "--report", Path("odd.json"), "--labels",
                            Path("odd.txt"), "-o", Path("o.m5")});
  ASSERT_EQ(decoded.status, 0) << decoded.err;
  EXPECT_NE(decoded.out.find("\"" + shown + "\""), std::string::npos) << decoded.out;
  EXPECT_EQ(decoded.out.find('\x1B'), std::string::npos);
  EXPECT_NE(Text("odd.txt").find(shown), std::string::npos) << Text("odd.txt");
  const auto json = nlohmann::json::parse(Read("odd.json"));
  EXPECT_EQ(json["blocks"][0]["name"], "\x1B[2J\xEF\xBD\xB1\xEF\xBF\xBD\tA");
  EXPECT_EQ(json["blocks"][0]["header"]["nameHex"], "1B5B324AB1FF0941");

  const auto info = Run({"info", Path("odd.m5")});
  EXPECT_NE(info.out.find(shown), std::string::npos) << info.out;
  const auto infoJson = nlohmann::json::parse(Run({"info", Path("odd.m5"), "--json"}).out);
  // The tape's blocks under the decode report's field names.
  const auto& block = infoJson["blocks"][0];
  EXPECT_EQ(block["name"], json["blocks"][0]["name"]);
  EXPECT_EQ(block["checksumOk"], true);
  EXPECT_EQ(block["bytesRead"], 34);
  EXPECT_EQ(block["header"]["nameHex"], "1B5B324AB1FF0941");
}

// A tape argument that is a recording, and a .cas without its letters, are refused.
TEST_F(Files, TapesAreKnownByTheirContent) {
  Write("id3.m5", Bytes{'I', 'D', '3', 4, 0, 0, 0, 0, 0, 0});
  Write("plain.cas", tape_);
  const struct {
    std::vector<std::string> arguments;
    const char* says;
  } cases[] = {
      {{"encode", Path("id3.m5"), "-o", Path("x.wav")}, "is a recording, not a tape image"},
      {{"convert", Path("rec.wav"), Path("x.m5")}, "'tallowin decode' reads recordings"},
      {{"info", Path("plain.cas")}, "not a MAME cassette image"},
      {{"convert", Path("plain.cas"), Path("x.m5")}, "does not begin with SORDM5"},
  };
  for (const auto& c : cases) {
    const auto outcome = Run(c.arguments);
    EXPECT_EQ(outcome.status, 1) << testing::PrintToString(c.arguments);
    EXPECT_ONE_LINE_WITH(outcome.err, c.says);
  }
  EXPECT_FALSE(testing_support::FileExists(Path("x.wav")));
  EXPECT_FALSE(testing_support::FileExists(Path("x.m5")));
}

// An MP3 as lame writes it by default, without a tag, begins with a frame header and nothing
// else to tell it: every command takes it for the recording it is, under any name.
TEST_F(Files, AnUntaggedMp3IsARecordingToEveryCommand) {
  ASSERT_TRUE(testing_support::ToolInstalled("lame"));
  ASSERT_EQ(Shell("cd " + Quoted(dir_.path()) + " && lame --quiet -b 192 rec.wav rec.mp3").status,
            0);
  const Bytes mp3 = Read("rec.mp3");
  ASSERT_GE(mp3.size(), 4u);
  ASSERT_EQ(mp3[0], 0xFF) << "lame wrote a tag; the test wants a file without one";
  Write("mp3-named.m5", mp3);
  const struct {
    std::string command;
    const char* says;
  } refused[] = {
      {"$T encode rec.mp3 -o x.wav", "rec.mp3\" is a recording, not a tape image (encode"},
      {"$T encode mp3-named.m5 -o x.wav", "mp3-named.m5\" is a recording, not a tape image"},
      {"$T convert rec.mp3 x.cas", "rec.mp3\" is a recording, not a tape image (convert"},
      {"$T encode - -o x.wav < rec.mp3", "Standard input holds a recording, not a tape image"},
      {"cat rec.mp3 | $T encode - -o x.wav", "Standard input holds a recording"},
      {"cat rec.mp3 | $T convert - x.m5", "Standard input holds a recording"},
  };
  for (const auto& c : refused) {
    const auto outcome = Shell("cd " + Quoted(dir_.path()) + " && " + c.command);
    EXPECT_EQ(outcome.status, 1) << c.command;
    EXPECT_ONE_LINE_WITH(outcome.err, c.says);
  }
  for (const char* name : {"x.wav", "x.cas", "x.m5"}) {
    EXPECT_FALSE(testing_support::FileExists(Path(name))) << name;
  }

  for (const char* name : {"rec.mp3", "mp3-named.m5"}) {
    const auto info = Run({"info", "--json", Path(name)});
    EXPECT_EQ(info.status, 0) << info.err;
    const auto json = nlohmann::json::parse(info.out);
    EXPECT_EQ(json["kind"], "recording") << name;
    EXPECT_EQ(json["summary"]["good"], 4) << name;
  }
  const auto piped = Shell("cd " + Quoted(dir_.path()) + " && cat rec.mp3 | $T info -");
  EXPECT_EQ(piped.status, 0) << piped.err;
  EXPECT_NE(piped.out.find("standard input: recording"), std::string::npos) << piped.out;
}

// A bare word that is no command is a usage error with a suggestion; an existing file of that
// name still goes to the switches, and "help" is the help.
TEST_F(Files, UnknownWordsAreUsageErrors) {
  const auto typo = Run({"decod", Path("rec.wav")});
  EXPECT_EQ(typo.status, 2);
  EXPECT_ONE_LINE_WITH(typo.err, "Did you mean 'decode'?");
  EXPECT_EQ(Run({"help"}).status, 0);
  EXPECT_NE(Run({"help"}).out.find("3 (REC) some block is not good"), std::string::npos);
  Write("notes", old_);
  const auto file = Shell("cd " + Quoted(dir_.path()) + " && $T notes");
  EXPECT_EQ(file.status, 1);  // the switches: no window without a display
  EXPECT_EQ(file.err.find("is no command"), std::string::npos) << file.err;
}

}  // namespace

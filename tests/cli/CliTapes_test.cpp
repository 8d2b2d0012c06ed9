// encode, info and convert as real processes: the tape side of the command line.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "AudioReader.h"
#include "CasFormat.h"
#include "CliFixtures.h"
#include "TestTools.h"

namespace {

using namespace cli_testing;

// A tape with every kind of block a .cas cannot hold: a bad checksum (block 3), a foreign type
// (block 4) and a last block cut short (block 6).
Bytes MixedTape() {
  Bytes tape = MakeTape("MIXED", {40});
  Bytes bad = tape::MakeBlock(tape::kDataBlockType, Bytes(20, 0x11));
  bad.back() ^= 0x5A;
  Append(tape, bad);
  Append(tape, tape::MakeBlock('X', Bytes(10, 0x22)));
  Append(tape, tape::MakeBlock(tape::kDataBlockType, Bytes(30, 0x33)));
  Bytes cut = tape::MakeBlock(tape::kDataBlockType, Bytes(50, 0x44));
  cut.resize(20);
  Append(tape, cut);
  return tape;
}

Bytes Cas(const Bytes& blocks) {
  Bytes cas(tape::kCasHeaderSize + blocks.size(), 0);
  const auto header = tape::CasHeader();
  std::copy(header.begin(), header.end(), cas.begin());
  std::copy(blocks.begin(), blocks.end(), cas.begin() + tape::kCasHeaderSize);
  return cas;
}

class Tapes : public ProgramTest {
 protected:
  const Bytes good_ = MakeTape("GAME", {256, 100, 7});
};

// The WAVE that encode writes is the one "/TYPE M2W" writes, for .m5 and .cas, at any rate,
// with and without checksum repair.
TEST_F(Tapes, EncodeEqualsTheSwitchInterfaceByteForByte) {
  Write("good.m5", good_);
  Write("mixed.m5", MixedTape());
  Write("good.cas", Cas(good_));
  Write("mixed.cas", Cas(MixedTape()));
  const struct {
    const char* tape;
    const char* same;  // the .m5 with the same blocks, for the switch interface
    const char* rate;
    bool fix;
  } cases[] = {{"good.m5", "good.m5", "44100", true},    {"good.cas", "good.m5", "22050", true},
               {"mixed.m5", "mixed.m5", "11025", false}, {"mixed.cas", "mixed.m5", "48000", true},
               {"mixed.m5", "mixed.m5", "8000", true},   {"good.m5", "good.m5", "0", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.tape) + " at " + c.rate + (c.fix ? "" : " unrepaired"));
    // --force: new.wav is there from the case before; the rate 0 is below what decodes.
    std::vector<std::string> encode = {"encode", Path(c.tape), "-o",     Path("new.wav"),
                                       "--rate", c.rate,       "--force"};
    if (!c.fix) encode.push_back("--no-fix-checksum");
    const auto ours = Run(encode);
    // Only the warnings of the blocks that are not good.
    EXPECT_EQ(ours.err.empty(), std::string(c.tape).rfind("good", 0) == 0) << ours.err;
    EXPECT_EQ(ours.err.find("tallowin: warning: Block"), ours.err.empty() ? std::string::npos : 0)
        << ours.err;
    const auto old = Run({"/TYPE", "M2W", "/SRC", Path(c.same), "/DST", Path("old.wav"),
                          "/SAMPLERATE", c.rate, "/FIXCRC", c.fix ? "1" : "0", "/SILENT"});
    ASSERT_EQ(old.status, 0) << old.err;
    EXPECT_EQ(Read("new.wav"), Read("old.wav"));
  }
}

TEST_F(Tapes, EncodeStatusSaysWhetherTheRecordingCarriesADamagedBlock) {
  Write("good.m5", good_);
  Write("mixed.m5", MixedTape());
  // The default output is the tape's name with .wav, at 44100.
  EXPECT_EQ(Run({"encode", Path("good.m5")}).status, 0);
  EXPECT_EQ(testing_support::ReadLe32(Read("good.wav"), 24), 44100u);
  // Cut short: damaged however it is written; a wrong checksum only when left unrepaired.
  EXPECT_EQ(Run({"encode", Path("mixed.m5"), "-o", Path("m.wav")}).status, 3);
  Bytes wrongChecksum = good_;
  wrongChecksum[good_.size() - 1] = static_cast<std::uint8_t>(good_.back() ^ 1);
  Write("sum.m5", wrongChecksum);
  // Each block repaired, or written with its wrong checksum, is named on standard error.
  const auto repaired = Run({"encode", Path("sum.m5"), "-o", Path("s.wav")});
  EXPECT_EQ(repaired.status, 0);
  EXPECT_ONE_LINE_WITH(repaired.err,
                       "warning: Block 4 (type D) has a wrong checksum, written repaired");
  const auto unrepaired = Run({"encode", Path("sum.m5"), "-o", Path("u.wav"), "--no-fix-checksum"});
  EXPECT_EQ(unrepaired.status, 3);
  EXPECT_ONE_LINE_WITH(unrepaired.err,
                       "warning: Block 4 (type D) is written with its wrong checksum");
}

// "-o -" writes the same WAVE down a pipe, where nothing can be rewound: sizes come first.
TEST_F(Tapes, EncodeToStandardOutputThroughAPipe) {
  Write("t.cas", Cas(MixedTape()));
  ASSERT_EQ(Run({"encode", Path("t.cas"), "-o", Path("file.wav"), "--rate", "22050"}).status, 3);
  const auto piped = Shell("$T encode " + Quoted(Path("t.cas")) + " -o - --rate 22050 | cat > " +
                           Quoted(Path("piped.wav")));
  EXPECT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(piped.err,
            "tallowin: warning: Block 3 (type D) has a wrong checksum, written repaired\n"
            "tallowin: warning: Block 6 (type D) is truncated (20 of 53 bytes), written as it "
            "is\n");
  EXPECT_EQ(Read("piped.wav"), Read("file.wav"));
}

// FLAC holds exactly the WAVE's samples.
TEST_F(Tapes, EncodeFlacHoldsTheSameSamples) {
  Write("t.m5", good_);
  ASSERT_EQ(Run({"encode", Path("t.m5"), "-o", Path("t.wav"), "--rate", "48000"}).status, 0);
  const auto flac = Run({"encode", Path("t.m5"), "-o", Path("t.flac"), "--rate", "48000"});
  ASSERT_EQ(flac.status, 0) << flac.err;

  const Bytes wave = Read("t.wav");
  audio::AudioReader reader(Path("t.flac"));
  EXPECT_EQ(reader.Format().container, "FLAC");
  EXPECT_EQ(reader.Format().sampleRate, 48000);
  EXPECT_EQ(reader.Format().channels, 1);
  std::vector<float> samples;
  std::vector<float> chunk(4096);
  while (const std::size_t got = reader.Read(chunk))
    samples.insert(samples.end(), chunk.begin(), chunk.begin() + got);
  ASSERT_EQ(samples.size(), (wave.size() - 44) / 2);
  std::size_t differ = 0;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const auto expected = static_cast<std::int16_t>(testing_support::ReadLe16(wave, 44 + 2 * i));
    if (std::lround(samples[i] * 32768.0f) != expected) ++differ;
  }
  EXPECT_EQ(differ, 0u);
}

TEST_F(Tapes, InfoListsEveryBlockAndParsesAsJson) {
  Write("good.cas", Cas(good_));
  Write("mixed.m5", MixedTape());
  const auto text = Run({"info", Path("good.cas")});
  EXPECT_EQ(text.status, 0) << text.err;
  for (const char* part :
       {"(.cas), 4 blocks", "H  31 bytes  checksum good", "\"GAME\"", "load 0x8000",
        "length 0x0200", "start 0x8010", "D  256 bytes", "4 blocks: 4 good\n"}) {
    EXPECT_NE(text.out.find(part), std::string::npos) << part << "\n" << text.out;
  }

  const auto one = Run({"info", Path("mixed.m5"), "--json"});
  EXPECT_EQ(one.status, 3);
  const auto json = nlohmann::json::parse(one.out);
  ASSERT_EQ(json["blocks"].size(), 6u);
  const struct {
    const char* type;
    int length;
    const char* status;
  } expected[] = {{"H", 31, "good"}, {"D", 40, "good"}, {"D", 20, "bad"},
                  {"X", 10, "good"}, {"D", 30, "good"}, {"D", 50, "truncated"}};
  for (std::size_t i = 0; i < 6; ++i) {
    const auto& block = json["blocks"][i];
    EXPECT_EQ(block["index"], i + 1);
    EXPECT_EQ(block["type"], expected[i].type);
    EXPECT_EQ(block["length"], expected[i].length);
    EXPECT_EQ(block["status"], expected[i].status);
    EXPECT_EQ(block["ok"], std::string(expected[i].status) == "good");
  }
  EXPECT_EQ(json["blocks"][0]["header"]["name"], "MIXED");
  EXPECT_EQ(json["blocks"][0]["header"]["loadAddress"], 0x8000);
  EXPECT_NE(json["blocks"][2]["storedChecksum"], json["blocks"][2]["computedChecksum"]);
  EXPECT_EQ(json["summary"]["blocks"], 6);
  EXPECT_EQ(json["summary"]["good"], 4);
  EXPECT_EQ(json["summary"]["bad"], 2);

  // Several files: one array, an object each, in order; the worst status.
  const auto both = Run({"info", "--json", Path("good.cas"), Path("mixed.m5")});
  EXPECT_EQ(both.status, 3);
  const auto list = nlohmann::json::parse(both.out);
  ASSERT_TRUE(list.is_array());
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["format"], "cas");
  EXPECT_EQ(list[1]["format"], "m5");
}

// A header's name is the tape's bytes: bytes that are no UTF-8 must not break the JSON.
TEST_F(Tapes, InfoJsonSurvivesANameThatIsNoUtf8) {
  Write("odd.m5", MakeTape("\xFF\xC3(\x80", {5}));
  const auto outcome = Run({"info", "--json", Path("odd.m5")});
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  const auto json = nlohmann::json::parse(outcome.out);
  EXPECT_EQ(json["blocks"][0]["header"]["name"].get<std::string>().substr(0, 3), "\xEF\xBF\xBD");
}

// m5 -> cas -> m5 gives the tape back; a .cas never holds what MAME refuses, the .m5 keeps it.
TEST_F(Tapes, ConvertBetweenM5AndCas) {
  Write("good.m5", good_);
  EXPECT_EQ(Run({"convert", Path("good.m5"), Path("good.cas")}).status, 0);
  EXPECT_EQ(Read("good.cas"), Cas(good_));
  // Reading accepts any ten bytes after the letters.
  Bytes odd = Read("good.cas");
  std::fill(odd.begin() + 6, odd.begin() + 16, 0xEE);
  Write("odd.cas", odd);
  EXPECT_EQ(Run({"convert", Path("odd.cas"), Path("back.m5")}).status, 0);
  EXPECT_EQ(Read("back.m5"), good_);

  Write("mixed.m5", MixedTape());
  const auto cas = Run({"convert", Path("mixed.m5"), Path("mixed.CAS")});
  EXPECT_EQ(cas.status, 3);
  EXPECT_TRUE(cas.out.empty());
  for (const char* named : {"Block 3", "Block 4", "Block 6"}) {
    EXPECT_NE(cas.err.find(named), std::string::npos) << named << "\n" << cas.err;
  }
  const auto blocks = Blocks(MixedTape());
  EXPECT_EQ(Read("mixed.CAS"), Cas([&] {
              Bytes kept;
              for (std::size_t i : {0, 1, 4}) Append(kept, blocks[i]);
              return kept;
            }()));
  EXPECT_EQ(Run({"convert", Path("mixed.m5"), Path("copy.m5")}).status, 3);
  EXPECT_EQ(Read("copy.m5"), MixedTape());
}

// castool accepts every .cas we write, and its recording decodes back to the same blocks.
TEST_F(Tapes, CastoolAcceptsOurCasAndItsRecordingDecodesBack) {
  ASSERT_TRUE(testing_support::ToolInstalled("castool"));
  Write("good.m5", good_);
  Write("mixed.m5", MixedTape());
  for (const char* name : {"good", "mixed"}) {
    SCOPED_TRACE(name);
    const std::string tape = Path(std::string(name) + ".m5");
    const std::string cas = Path(std::string(name) + ".cas");
    const std::string wav = Path(std::string(name) + "-castool.wav");
    Run({"convert", tape, cas});
    const auto castool = Shell("castool convert sordm5 " + Quoted(cas) + " " + Quoted(wav));
    ASSERT_EQ(castool.status, 0) << castool.out << castool.err;
    const auto decoded = Run({"decode", wav, "-o", Path("decoded.m5"), "-q", "--force"});
    EXPECT_EQ(decoded.status, 0) << decoded.err;
    const Bytes cas_bytes = Read(std::string(name) + ".cas");
    EXPECT_EQ(Blocks(Read("decoded.m5")), Blocks(Bytes(cas_bytes.begin() + 16, cas_bytes.end())));
  }
}

// A failure is status 1 and one line naming the file and the cause; nothing written over a
// source; output that cannot be written is a failure too.
TEST_F(Tapes, FailuresNameTheFileAndTheCause) {
  Write("t.m5", good_);
  Write("rec.wav", Wave(Signal(good_)));
  const struct {
    std::vector<std::string> arguments;
    const char* says;
  } cases[] = {
      {{"encode", Path("none.m5")}, "Cannot open file"},
      {{"info", Path("none.cas")}, "none.cas"},
      {{"convert", Path("none.m5"), Path("x.cas")}, "Cannot open file"},
      {{"encode", Path("t.m5"), "-o", Path("no/such/dir/t.wav")}, "Cannot create file"},
      {{"convert", Path("t.m5"), Path("no/such/dir/t.cas")}, "Cannot create file"},
      {{"encode", Path("t.m5"), "-o", Path("t.m5")}, "t.m5"},
      {{"convert", Path("t.m5"), Path("t.m5")}, "t.m5"},
      {{"encode", Path("rec.wav")}, "is a recording, not a tape image"},
      {{"convert", Path("rec.wav"), Path("x.cas")}, "is a recording, not a tape image"},
  };
  for (const auto& c : cases) {
    const auto outcome = Run(c.arguments);
    EXPECT_EQ(outcome.status, 1) << testing::PrintToString(c.arguments);
    EXPECT_ONE_LINE_WITH(outcome.err, c.says);
    EXPECT_EQ(outcome.err.rfind("tallowin: ", 0), 0u) << outcome.err;
  }
  EXPECT_EQ(Read("t.m5"), good_);
  EXPECT_FALSE(testing_support::FileExists(Path("x.cas")));

  for (const char* command : {"$T --help", "$T -h", "$T decode --help", "$T info t.m5",
                              "$T info --json t.m5", "$T encode t.m5 -o -"}) {
    const auto full = Shell("cd " + Quoted(dir_.path()) + " && " + command + " > /dev/full");
    EXPECT_EQ(full.status, 1) << command;
    EXPECT_ONE_LINE_WITH(full.err, "Cannot write to standard output. No space left on device");
  }
}

TEST_F(Tapes, UsageErrorsAsAProcess) {
  for (const std::vector<std::string>& arguments : {std::vector<std::string>{"decode"},
                                                    {"encode", "t.m5", "--rate", "x"},
                                                    {"info", "--nope", "t.m5"},
                                                    {"convert", "a.m5"}}) {
    const auto outcome = Run(arguments);
    EXPECT_EQ(outcome.status, 2) << testing::PrintToString(arguments);
    EXPECT_ONE_LINE_WITH(outcome.err, "--help");
    EXPECT_TRUE(outcome.out.empty());
  }
  const auto help = Run({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("/TYPE"), std::string::npos);
  EXPECT_NE(help.out.find("decode RECORDING"), std::string::npos);
  EXPECT_EQ(Run({"/?"}).out, help.out);
}

}  // namespace

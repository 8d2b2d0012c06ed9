// decode, and info of recordings, as real processes.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sstream>
#include <string>
#include <vector>

#include "CliFixtures.h"

namespace {

using namespace cli_testing;

// A newline at the end adds no empty last element, so the size equals the number of printed lines.
// Empty text gives an empty list, while blank lines in between are kept.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Gives each test a tape of one header and four data blocks, along with its undamaged recording.
// Tests derive faulty recordings from the same signal through Damaged, so the original tape stays
// the reference for what decoding should return.
class Decode : public ProgramTest {
 protected:
  void SetUp() override {
    // Damaged reads starts_, so it can be called only once this has run. The positions come from
    // the same tape_ as the signal and would no longer fit if the two were built from different
    // tapes.
    starts_ = BlockStarts(tape_);
    Write("clean.wav", Wave(Signal(tape_)));
  }
  // The recording with a dropout of 40 ms inside block (from 0), in its data.
  std::vector<std::int16_t> Damaged(std::size_t block, double at = 0.5) const {
    std::vector<std::int16_t> samples = Signal(tape_);
    const std::size_t dataStart = starts_[block] + 2 * 4410;  // after lead-in and leader
    // Places the dropout at the fraction given by at, between the start of the data and a point
    // 4410 samples (0.1 s) before the next block. With 0.5 it begins halfway. The entry at block +
    // 1 must exist in starts_.
    const std::size_t from =
        dataStart + static_cast<std::size_t>(at * double(starts_[block + 1] - 4410 - dataStart));
    // At 44100 samples per second, 1764 samples are the 40 ms.
    Dropout(samples, from, from + 1764);
    return samples;
  }

  // The tests rely on these sizes: block 0 is the header, and the data block of 120 bytes is block
  // 2, whose line is checked by its length. Changing them means changing those checks too.
  const Bytes tape_ = MakeTape("GAME", {256, 120, 256, 9});
  // Sample positions at which the blocks begin, so dividing by 44100 gives seconds. The last entry
  // is the end of the recording, which the report test compares with its total length.
  std::vector<std::size_t> starts_;
};

TEST_F(Decode, ARecordingGivesItsTapeBackWithALinePerBlock) {
  const auto outcome = Run({"decode", Path("clean.wav")});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(Read("clean.m5"), tape_);
  const auto lines = Lines(outcome.out);
  // One line for each of the five blocks plus the summary. The size is asserted because the lines
  // are indexed below.
  ASSERT_EQ(lines.size(), 6u) << outcome.out;
  EXPECT_NE(lines[0].find("H"), std::string::npos);
  EXPECT_NE(lines[0].find("\"GAME\""), std::string::npos);
  EXPECT_NE(lines[0].find("31 bytes"), std::string::npos);
  EXPECT_NE(lines[2].find("120 bytes  good"), std::string::npos) << lines[2];
  EXPECT_EQ(lines[5], "5 blocks: 5 good");
  // Nothing on standard error when it is no terminal: no progress bar in a script's log.
  EXPECT_TRUE(outcome.err.empty()) << outcome.err;

  const auto quiet = Run({"decode", Path("clean.wav"), "-q", "-o", Path("q.cas")});
  EXPECT_EQ(quiet.status, 0);
  EXPECT_TRUE(quiet.out.empty());
  const Bytes cas = Read("q.cas");
  // A .cas has 16 bytes ahead of its first block. They are skipped so that the blocks can be
  // compared with those of the .m5 tape.
  EXPECT_EQ(Blocks(Bytes(cas.begin() + 16, cas.end())), Blocks(tape_));
}

TEST_F(Decode, StandardInputIsARecordingToo) {
  // The redirection needs a shell, so this goes through Shell with quoted paths instead of Run.
  const auto outcome =
      Shell("$T decode - -o " + Quoted(Path("in.m5")) + " -q < " + Quoted(Path("clean.wav")));
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(Read("in.m5"), tape_);
}

TEST_F(Decode, TheJsonReportHasTheFieldsScriptsRelyOn) {
  // Damaged counts from 0, so the block hit here is the fourth, with index 4 in the report and i
  // == 3 in the loop below.
  Write("damaged.wav", Wave(Damaged(3)));
  const auto outcome = Run({"decode", Path("damaged.wav"), "--report", Path("r.json")});
  EXPECT_EQ(outcome.status, 3) << outcome.err;
  const auto report = nlohmann::json::parse(Read("r.json"));
  EXPECT_EQ(report["recording"]["sampleRate"], 44100);
  EXPECT_EQ(report["recording"]["channels"], 1);
  EXPECT_NEAR(report["recording"]["seconds"].get<double>(), double(starts_.back()) / 44100, 1e-3);
  const auto& blocks = report["blocks"];
  ASSERT_EQ(blocks.size(), 5u) << report.dump(1);
  // Carries the end of the block before, so that the loop can require blocks in tape order without
  // overlap.
  double previousEnd = 0;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const auto& block = blocks[i];
    EXPECT_EQ(block["index"], i + 1);
    EXPECT_EQ(block["type"], i == 0 ? "H" : "D");
    EXPECT_EQ(block["length"], tape::SplitBlocks(tape_)[i].Length());
    EXPECT_EQ(block["ok"], block["status"] == "good");
    EXPECT_EQ(block["ok"], i != 3) << block.dump();
    EXPECT_GE(block["start"].get<double>(), previousEnd);
    EXPECT_GT(block["end"].get<double>(), block["start"].get<double>());
    // The tolerance of 0.25 s leaves room for the lead-in and leader ahead of the data, 8820
    // samples or 0.2 s together.
    EXPECT_NEAR(block["start"].get<double>(), double(starts_[i]) / 44100, 0.25);
    previousEnd = block["end"].get<double>();
    // Only the presence of these keys is checked, so a null value passes as well. Renaming or
    // dropping one would break scripts that read the report.
    for (const char* field :
         {"storedChecksum", "computedChecksum", "channel", "polarity", "leaderCycles",
          "speedPercent", "speedWanderPercent", "peakDbfs", "confidence", "repairs", "bytesRead"}) {
      EXPECT_TRUE(block.contains(field)) << field;
    }
  }
  EXPECT_EQ(blocks[0]["header"]["name"], "GAME");
  EXPECT_EQ(report["summary"]["blocks"], 5);
  EXPECT_EQ(report["summary"]["good"], 4);
  EXPECT_EQ(report["summary"]["bad"], 1);
  // Written a block at a time, it is the text the whole document gives.
  const Bytes text = Read("r.json");
  // Parsing into ordered_json keeps the keys in file order; the plain json type would sort them,
  // and the text would differ. The comparison also fixes the indent of two spaces and the single
  // newline at the end.
  EXPECT_EQ(std::string(text.begin(), text.end()),
            nlohmann::ordered_json::parse(text).dump(2) + "\n");

  // "-": the report on standard output, and nothing else there.
  const auto out = Run({"decode", Path("damaged.wav"), "--report", "-", "-o", Path("x.m5")});
  EXPECT_EQ(out.status, 3);
  // Parsing throws on any text around the document, so a stray block line or summary on standard
  // output would fail the test.
  const auto onStandardOutput = nlohmann::json::parse(out.out);
  EXPECT_EQ(onStandardOutput["blocks"], report["blocks"]);
  EXPECT_EQ(onStandardOutput["summary"], report["summary"]);
}

TEST_F(Decode, LabelsMarkEachBlockAndSetTheBadOneApart) {
  Write("damaged.wav", Wave(Damaged(2)));
  EXPECT_EQ(Run({"decode", Path("damaged.wav"), "-q", "--labels", Path("labels.txt")}).status, 3);
  const Bytes track = Read("labels.txt");
  const auto lines = Lines(std::string(track.begin(), track.end()));
  ASSERT_EQ(lines.size(), 5u);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    double start = 0, end = 0;
    char text[128] = {};
    // Each label is start, end and text separated by tabs. A result of 3 means that all of them
    // were read, and the width 127 leaves room for the terminating zero in the buffer of 128.
    ASSERT_EQ(std::sscanf(lines[i].c_str(), "%lf\t%lf\t%127[^\n]", &start, &end, text), 3)
        << lines[i];
    EXPECT_LT(start, end);
    const std::string label = text;
    EXPECT_EQ(label.find("block " + std::to_string(i + 1)), 0u) << label;
    EXPECT_EQ(label.find(": good") != std::string::npos, i != 2) << label;
  }
  // Takes what follows the last ": " of the line, which is the status. Which of the three words
  // appears depends on how the decoder copes with the gap, so each is accepted.
  const std::string status = lines[2].substr(lines[2].rfind(": ") + 2);
  EXPECT_TRUE(status == "BAD" || status == "TRUNCATED" || status == "REPAIRED") << lines[2];
}

// Bad blocks: status 3; --drop-bad and .cas leave them out, a .cas with a warning naming them.
TEST_F(Decode, DamagedBlocksAreKeptDroppedOrLeftOutOfACas) {
  Write("damaged.wav", Wave(Damaged(1)));
  const auto kept = Run({"decode", Path("damaged.wav"), "-o", Path("kept.m5"), "-q"});
  EXPECT_EQ(kept.status, 3);
  EXPECT_EQ(Blocks(Read("kept.m5")).size(), 5u);

  auto expected = Blocks(tape_);
  // Index 1 is the block that Damaged(1) hit, the first one after the header. Both the --drop-bad
  // tape and the .cas must equal this list of four.
  expected.erase(expected.begin() + 1);
  // The status remains 3 although the written tape holds only good blocks: it reports on the
  // recording, not on the file.
  EXPECT_EQ(
      Run({"decode", Path("damaged.wav"), "-o", Path("dropped.m5"), "-q", "--drop-bad"}).status, 3);
  EXPECT_EQ(Blocks(Read("dropped.m5")), expected);

  const auto cas = Run({"decode", Path("damaged.wav"), "-o", Path("d.cas"), "-q"});
  EXPECT_EQ(cas.status, 3);
  // The warning must come through even with -q, since the .cas lacks a block. "Block 2" counts
  // from 1, so it is the block at index 1.
  EXPECT_NE(cas.err.find("Block 2"), std::string::npos) << cas.err;
  const Bytes casBytes = Read("d.cas");
  EXPECT_EQ(Blocks(Bytes(casBytes.begin() + 16, casBytes.end())), expected);
}

TEST_F(Decode, FailuresAreStatusOneWithOneLine) {
  Write("silence.wav", Wave(std::vector<std::int16_t>(44100, 0)));
  Write("noise.wav", Bytes(5000, 0x5A));
  Write("stereo.wav", Wave(std::vector<std::int16_t>(8820, 0), 2));
  // These command lines are well formed, so they must end with status 1 and not with the usage
  // status 2; channel 3, for instance, is only wrong for a file with two. On Linux /dev/full can
  // be opened but fails on writing, which tests the write error apart from the failure to create a
  // file.
  const struct {
    std::vector<std::string> arguments;
    const char* says;
  } cases[] = {
      {{"decode", Path("silence.wav")}, "silence.wav"},
      {{"decode", Path("noise.wav")}, "noise.wav"},
      {{"decode", Path("none.wav")}, "Cannot open file"},
      {{"decode", Path("stereo.wav"), "--channel", "3"}, "stereo.wav"},
      {{"decode", Path("clean.wav"), "-o", Path("no/dir/t.m5")}, "Cannot create file"},
      {{"decode", Path("clean.wav"), "-o", Path("clean.wav")}, "clean.wav"},
      {{"decode", Path("clean.wav"), "-o", "/dev/full"},
       "Cannot write file \"/dev/full\". No space left on device"},
      {{"decode", Path("clean.wav"), "-o", "/dev/full", "-q"},
       "Cannot write file \"/dev/full\". No space left on device"},
      {{"decode", Path("clean.wav"), "-o", Path("full.m5"), "--report", "/dev/full"},
       "Cannot write file \"/dev/full\". No space left on device"},
      {{"decode", Path("clean.wav"), "--report", Path("clean.wav"), "-o", Path("r.m5")},
       "clean.wav"},
      {{"info", Path("silence.wav")}, "silence.wav"},
  };
  for (const auto& c : cases) {
    const auto outcome = Run(c.arguments);
    EXPECT_EQ(outcome.status, 1) << testing::PrintToString(c.arguments) << outcome.out;
    EXPECT_ONE_LINE_WITH(outcome.err, c.says);
  }
  // A failed decode must not leave an empty tape behind under the default name.
  EXPECT_FALSE(testing_support::FileExists(Path("silence.m5")));
  // Two of the cases name the recording itself as tape or report. It must come through unchanged,
  // not be truncated before the refusal.
  EXPECT_EQ(Read("clean.wav"), Wave(Signal(tape_)));
}

// --channel picks the stream: the tape on the right channel only, hum-free silence on the left.
TEST_F(Decode, ChannelChoiceReadsTheChosenStream) {
  const auto mono = Signal(tape_);
  std::vector<std::int16_t> stereo(2 * mono.size(), 0);
  // Stereo samples are interleaved, so frame i has its left sample at 2 * i and its right one at 2
  // * i + 1. The zeros from the constructor remain as silence on the left.
  for (std::size_t i = 0; i < mono.size(); ++i) stereo[2 * i + 1] = mono[i];
  Write("right.wav", Wave(stereo, 2));
  for (const char* channel : {"right", "2", "auto"}) {
    const auto outcome =
        Run({"decode", Path("right.wav"), "--channel", channel, "-q", "-o", Path("r.m5"), "-f"});
    EXPECT_EQ(outcome.status, 0) << channel << outcome.err;
    EXPECT_EQ(Read("r.m5"), tape_) << channel;
  }
  // The left channel holds only silence, so choosing it has to fail instead of falling back to the
  // channel that carries the tape.
  EXPECT_EQ(
      Run({"decode", Path("right.wav"), "--channel", "left", "-q", "-o", Path("l.m5")}).status, 1);
}

TEST_F(Decode, InfoOfARecordingShowsItsFormatAndBlocks) {
  const auto text = Run({"info", Path("clean.wav")});
  EXPECT_EQ(text.status, 0) << text.err;
  EXPECT_NE(text.out.find("recording, WAV, PCM 16-bit, 44100 Hz, 1 channel"), std::string::npos)
      << text.out;
  EXPECT_NE(text.out.find("5 blocks: 5 good"), std::string::npos) << text.out;
  // One file gives a single JSON object; with several files the output is an array, as the test of
  // merged takes shows.
  const auto json = nlohmann::json::parse(Run({"info", "--json", Path("clean.wav")}).out);
  EXPECT_EQ(json["kind"], "recording");
  EXPECT_EQ(json["blocks"].size(), 5u);
}

// Two takes that each lose a different block give the whole tape, in either order, and the
// report says which take supplied each block.
TEST_F(Decode, TakesMergeIntoTheWholeTape) {
  Write("take1.wav", Wave(Damaged(1)));
  Write("take2.wav", Wave(Damaged(3)));
  for (const auto& order : {std::vector<std::string>{"take1.wav", "take2.wav"},
                            std::vector<std::string>{"take2.wav", "take1.wav"}}) {
    SCOPED_TRACE(order[0]);
    // The second order replaces the first one's files.
    const auto outcome = Run({"decode", Path(order[0]), Path(order[1]), "-o", Path("m.m5"),
                              "--report", Path("m.json"), "--labels", Path("labels/"), "-f"});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(Read("m.m5"), tape_);
    const auto report = nlohmann::json::parse(Read("m.json"));
    ASSERT_EQ(report["blocks"].size(), 5u);
    // Says which block each position in the command lost, not each file. With take2.wav first, the
    // first take lacks block 3 and the second lacks block 1.
    const std::size_t damagedInFirst = order[0] == "take1.wav" ? 1 : 3;
    const std::size_t damagedInSecond = order[0] == "take1.wav" ? 3 : 1;
    for (std::size_t i = 0; i < 5; ++i) {
      const auto& block = report["blocks"][i];
      EXPECT_EQ(block["status"], "good");
      // Takes are numbered from 1. The first one supplies each block it read well, and only the
      // block it lost comes from take 2.
      EXPECT_EQ(block["take"], i == damagedInFirst ? 2 : 1) << i;
      ASSERT_EQ(block["inTakes"].size(), 2u);
      EXPECT_EQ(block["inTakes"][0] == "good", i != damagedInFirst) << block["inTakes"];
      EXPECT_EQ(block["inTakes"][1] == "good", i != damagedInSecond) << block["inTakes"];
    }
    EXPECT_EQ(report["summary"]["goodPerTake"], nlohmann::json::array({4, 4}));
    EXPECT_EQ(report["summary"]["good"], 5);
    EXPECT_EQ(report["takes"].size(), 2u);
    // A --labels value ending in a slash is a folder that gets one track per take, named after the
    // recording. Each track has five lines because the damaged block is labelled too.
    for (const char* track : {"labels/take1.txt", "labels/take2.txt"}) {
      const Bytes labels = Read(track);
      EXPECT_EQ(std::count(labels.begin(), labels.end(), '\n'), 5) << track;
    }
  }
  // Without -o the tape is named after the first take.
  EXPECT_EQ(Run({"decode", Path("take1.wav"), Path("take2.wav"), "-q"}).status, 0);
  EXPECT_EQ(Read("take1.m5"), tape_);

  // One take given twice gives what it gives once.
  ASSERT_EQ(Run({"decode", Path("take1.wav"), "-q", "-o", Path("once.m5")}).status, 3);
  EXPECT_EQ(
      Run({"decode", Path("take1.wav"), Path("take1.wav"), "-q", "-o", Path("twice.m5")}).status,
      3);
  EXPECT_EQ(Read("twice.m5"), Read("once.m5"));

  const auto info = Run({"info", Path("take1.wav"), Path("take2.wav"), "--json"});
  // The status is 3 because each take has a bad block of its own, even though the merged entry at
  // the end of the list has five good ones.
  EXPECT_EQ(info.status, 3);
  const auto list = nlohmann::json::parse(info.out);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[2]["kind"], "merged");
  EXPECT_EQ(list[2]["summary"]["good"], 5);
}

TEST_F(Decode, TakesOfAnotherTapeFailNamingTheTake) {
  Write("other.wav", Wave(Signal(MakeTape("OTHER", {200, 30}, 99))));
  const auto outcome = Run({"decode", Path("clean.wav"), Path("other.wav"), "-o", Path("m.m5")});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_ONE_LINE_WITH(outcome.err, "other.wav");
  EXPECT_FALSE(testing_support::FileExists(Path("m.m5")));
  // One label file cannot serve two takes, which is a mistake in the command line and therefore
  // status 2, unlike the failure above that shows only once the recordings are read.
  const auto labels = Run({"decode", Path("clean.wav"), Path("clean.wav"), "--labels",
                           Path("one.txt"), "-o", Path("m.m5")});
  EXPECT_EQ(labels.status, 2);
  EXPECT_ONE_LINE_WITH(labels.err, "--labels");
}

}  // namespace

// The reports fed with outcomes made here: what the decoder may find (unread stretches, bytes
// it lost), shown alike in text, JSON, labels and the memo.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "JsonReport.h"
#include "LabelReport.h"
#include "MemoReport.h"
#include "Report.h"
#include "StatusCounts.h"
#include "TapeText.h"
#include "TextReport.h"

namespace {

// Makes a block of one second. The 259 bytes read are the 256 of the length and 3 more, so a bad
// block counts as read to its end, and a truncated one stops at byte 120. The sample positions
// assume 44100 samples a second, as Outcome() states.
decode::DecodedBlock Block(std::size_t index, decode::BlockStatus status, double start) {
  decode::DecodedBlock block;
  block.index = index;
  block.type = 'D';
  block.length = 256;
  block.status = status;
  block.bytesRead = status == decode::BlockStatus::Truncated ? 120 : 259;
  block.startSeconds = start;
  block.endSeconds = start + 1;
  block.startSample = static_cast<std::uint64_t>(start * 44100);
  block.endSample = static_cast<std::uint64_t>((start + 1) * 44100);
  return block;
}

// The seconds are kept as given and the samples cut to whole numbers: 2.75 s becomes sample 121275
// and 3.5 s sample 154350, the figures the JSON test expects.
decode::UnreadStretch Stretch(double start, double end) {
  return {static_cast<std::uint64_t>(start * 44100), static_cast<std::uint64_t>(end * 44100), start,
          end};
}

// Three blocks, the second with bytes lost and the third truncated, and signal left unread
// between the second and the third.
convert::DecodeOutcome Outcome() {
  convert::DecodeOutcome outcome;
  outcome.recording.container = "WAV";
  outcome.recording.encoding = "PCM 16-bit";
  outcome.recording.sampleRate = 44100;
  outcome.recording.channels = 1;
  outcome.seconds = 6;
  decode::DecodedBlock header = Block(0, decode::BlockStatus::Good, 0.1);
  header.type = 'H';
  header.length = 31;
  // The name mixes the cases a report must handle: two katakana bytes (B6, DE), a byte that has no
  // character (80) and a control character (the newline).
  header.header = tape::HeaderFields{1, "\xB6\xDE\x80\n", 0x8000, 0x200, 0x8010};
  decode::DecodedBlock lost = Block(1, decode::BlockStatus::Bad, 1.5);
  // Both ends of a range are included. The second range holds a single byte, which the text must
  // show as "200" and not as "200-200".
  lost.unknownBytes = {{4, 9}, {200, 200}};
  outcome.blocks = {header, lost, Block(2, decode::BlockStatus::Truncated, 4.0)};
  outcome.unread = {Stretch(2.75, 3.5)};
  // Set by hand to agree with the three blocks above, one of them good; whoever changes the blocks
  // must change these too.
  outcome.found = 3;
  outcome.good = 1;
  return outcome;
}

// "Not good" in the summary is the sum of bad and truncated, 1 + 1 = 2, while unread stretches are
// counted apart from the blocks.
TEST(StatusCounts, AreCountedOnceAndSayWhatIsNotClean) {
  const convert::DecodeOutcome outcome = Outcome();
  const report::StatusCounts counts = report::CountsOf(outcome);
  EXPECT_EQ(counts.blocks, 3u);
  EXPECT_EQ(counts.good, 1u);
  EXPECT_EQ(counts.bad, 1u);
  EXPECT_EQ(counts.truncated, 1u);
  EXPECT_EQ(counts.unread, 1u);
  EXPECT_FALSE(counts.Clean());
  EXPECT_EQ(report::SummaryText(counts),
            "3 blocks: 1 good, 2 not good (1 bad, 1 truncated); 1 stretch of signal unread");
  // Unread signal alone is enough to make a run not clean: exit status 3.
  report::StatusCounts unreadOnly;
  // The only block is good, so nothing but the unread stretches can make Clean() false. The text
  // also swaps singular and plural against the case above, and drops the "not good" part when
  // there is none.
  unreadOnly.blocks = unreadOnly.good = 1;
  unreadOnly.unread = 2;
  EXPECT_FALSE(unreadOnly.Clean());
  EXPECT_EQ(report::SummaryText(unreadOnly), "1 block: 1 good; 2 stretches of signal unread");
}

TEST(TapeText, EveryByteBecomesValidUtf8) {
  EXPECT_EQ(report::TapeUtf8("GAME"), "GAME");
  // These are the two ends of the katakana range. A byte moves up by 0xFEC0: 0xA1 becomes U+FF61
  // and 0xDF becomes U+FF9F.
  EXPECT_EQ(report::TapeUtf8("\xA1\xDF"), "\xEF\xBD\xA1\xEF\xBE\x9F");  // U+FF61, U+FF9F
  // Outside the katakana, each byte from 0x80 is one U+FFFD.
  EXPECT_EQ(report::TapeUtf8("\x80\xA0\xE0\xFF"),
            "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
  // TapeUtf8 leaves control characters as they are. PrintableTapeText writes them out as \x and
  // two capital hex digits, so that a name cannot break a line of text or a tab-separated label.
  EXPECT_EQ(report::TapeUtf8("a\tb"), "a\tb");
  EXPECT_EQ(report::PrintableTapeText("a\tb\x1B\x7F"), "a\\x09b\\x1B\\x7F");
  EXPECT_EQ(report::HexText("\x1B\xFF"), "1BFF");
}

TEST(Reports, TextShowsDamageAndUnreadSignal) {
  const convert::DecodeOutcome outcome = Outcome();
  report::StringSink sink;
  report::TextReport text(sink, report::TextReport::Style::Decode);
  report::FeedRecording({&text}, "rec.wav", outcome);
  const std::string out = sink.Text();
  // The name bytes B6 DE 80 0A come out as U+FF76, U+FF9E, U+FFFD and the four characters \x0A,
  // all on one line.
  EXPECT_NE(out.find("\"\xEF\xBD\xB6\xEF\xBE\x9E\xEF\xBF\xBD\\x0A\""), std::string::npos) << out;
  EXPECT_NE(out.find("bad        1.500-2.500 s  (bytes 4-9, 200 unknown)"), std::string::npos)
      << out;
  // Positions counted one way: bytes of the block, its type byte first, 256 + 3 in all.
  EXPECT_NE(out.find("(truncated, 120 of 259 bytes read)"), std::string::npos) << out;
  EXPECT_NE(out.find("unread     2.750-3.500 s"), std::string::npos) << out;
  EXPECT_NE(out.find("3 blocks: 1 good, 2 not good (1 bad, 1 truncated); 1 stretch"),
            std::string::npos)
      << out;
}

// A bad block whose checksum held says why it is bad; one whose checksum failed needs no word.
TEST(Reports, ABadBlockWhoseChecksumMatchesSaysWhy) {
  // Block() gives no unknown bytes, so a bracket in this line can come only from the remark about
  // the checksum.
  decode::DecodedBlock unclear = Block(0, decode::BlockStatus::Bad, 1.5);
  unclear.storedChecksum = unclear.computedChecksum = 0x5A;
  EXPECT_NE(
      report::BlockLine(unclear).find("(checksum matches, but some frames or bits were unclear)"),
      std::string::npos)
      << report::BlockLine(unclear);
  decode::DecodedBlock wrong = unclear;
  wrong.computedChecksum = 0x5B;
  EXPECT_EQ(report::BlockLine(wrong).find('('), std::string::npos) << report::BlockLine(wrong);
  // The checksums still match here, so it is the good status alone that keeps the remark away.
  decode::DecodedBlock good = unclear;
  good.status = decode::BlockStatus::Good;
  EXPECT_EQ(report::BlockLine(good).find('('), std::string::npos) << report::BlockLine(good);
}

// A block that took more than the streams' first reading says which step read it, in the text
// with its damage and in the JSON always.
TEST(Reports, TheStepThatReadABlockIsShown) {
  struct Case {
    decode::ReadStep step;
    decode::BlockStatus status;
    const char* note;  // in the text line, or nothing
    const char* json;
  };
  // First and Followed add nothing to the line of a good block, though the JSON names both. The
  // truncated case shows that the damage and the step share one pair of brackets, parted by a
  // semicolon.
  for (const Case c :
       {Case{decode::ReadStep::First, decode::BlockStatus::Good, nullptr, "first"},
        Case{decode::ReadStep::Followed, decode::BlockStatus::Good, nullptr, "followed"},
        Case{decode::ReadStep::Tilted, decode::BlockStatus::Good, "(read: tilted)", "tilted"},
        Case{decode::ReadStep::Equalized, decode::BlockStatus::Good, "(read: equalized)",
             "equalized"},
        Case{decode::ReadStep::Leader, decode::BlockStatus::Truncated,
             "(truncated, 120 of 259 bytes read; read: leader)", "leader"},
        Case{decode::ReadStep::Takes, decode::BlockStatus::Good, "(read: takes)", "takes"}}) {
    SCOPED_TRACE(c.json);
    decode::DecodedBlock block = Block(0, c.status, 1.5);
    block.readBy = c.step;
    const std::string line = report::BlockLine(block);
    if (c.note) {
      EXPECT_NE(line.find(c.note), std::string::npos) << line;
    } else {
      EXPECT_EQ(line.find('('), std::string::npos) << line;
    }
    // Being a std::string, the expected word is compared by its characters and not by its address.
    EXPECT_EQ(decode::ReadStepText(c.step), std::string(c.json));
  }
  const convert::DecodeOutcome outcome = Outcome();
  report::StringSink sink;
  report::JsonReport json(sink, nlohmann::ordered_json::object(), report::TapeEntry{"t.m5", "m5"});
  report::FeedRecording({&json}, "rec.wav", outcome);
  const auto document = nlohmann::ordered_json::parse(sink.Text());
  // Outcome() sets no readBy, so this also holds the default of a decoded block to the first step.
  for (const auto& block : document["blocks"]) EXPECT_EQ(block["readBy"], "first");
}

TEST(Reports, JsonListsUnreadStretchesAndUnknownBytes) {
  const convert::DecodeOutcome outcome = Outcome();
  report::StringSink sink;
  report::JsonReport json(sink, nlohmann::ordered_json::object(), report::TapeEntry{"t.m5", "m5"});
  report::FeedRecording({&json}, "rec.wav", outcome);
  const auto document = nlohmann::ordered_json::parse(sink.Text());
  // Parsing and writing again must give the same text: two spaces of indent, one newline at the
  // end. The ordered type is needed for this, since plain nlohmann::json would sort the keys.
  EXPECT_EQ(sink.Text(), document.dump(2) + "\n");
  EXPECT_EQ(document["unread"],
            nlohmann::ordered_json::parse(R"([{"start":2.75,"end":3.5,"startSample":121275,
                                       "endSample":154350}])"));
  EXPECT_EQ(document["summary"]["unread"], 1);
  // The summary's "bad" takes in every block that is not good, the bad one and the truncated one,
  // whereas StatusCounts.bad is 1 for the same outcome.
  EXPECT_EQ(document["summary"]["bad"], 2);
  EXPECT_EQ(document["summary"]["damaged"], 1);
  EXPECT_EQ(document["blocks"][1]["unknownBytes"],
            nlohmann::ordered_json::parse(R"([{"first":4,"last":9},{"first":200,"last":200}])"));
  // A block without unknown bytes still carries the key, with an empty array.
  EXPECT_EQ(document["blocks"][0]["unknownBytes"], nlohmann::json::array());
  // The hex keeps the bytes of the tape. In "name" the byte 80 has turned into U+FFFD and could
  // not be told from other such bytes; the newline there is a real one, not the written-out \x0A
  // of the text reports.
  EXPECT_EQ(document["blocks"][0]["header"]["nameHex"], "B6DE800A");
  EXPECT_EQ(document["blocks"][0]["name"], "\xEF\xBD\xB6\xEF\xBE\x9E\xEF\xBF\xBD\n");
}

TEST(Reports, LabelsAndMemoMarkTheUnreadStretch) {
  const convert::DecodeOutcome outcome = Outcome();
  report::StringSink sink;
  report::LabelReport labels(sink);
  report::MemoReport memo;
  report::FeedRecording({&labels, &memo}, "rec.wav", outcome);
  // The outcome holds blocks and unread stretches in separate lists, but the labels run in order
  // of time, so UNREAD stands between blocks 2 and 3. Blocks are numbered from 1 here, one more
  // than their index.
  EXPECT_EQ(sink.Text(),
            "0.100000\t1.100000\tblock 1 H \xEF\xBD\xB6\xEF\xBE\x9E\xEF\xBF\xBD\\x0A: good\n"
            "1.500000\t2.500000\tblock 2 D: BAD\n"
            "2.750000\t3.500000\tUNREAD\n"
            "4.000000\t5.000000\tblock 3 D: TRUNCATED\n");
  // The memo gives times as minutes, seconds and hundredths, so 2.75 s is 0:02.75. Its last line
  // joins the summary with the format and length of the recording.
  const std::vector<std::string> expected = {
      "1  H \"\xEF\xBD\xB6\xEF\xBE\x9E\xEF\xBF\xBD\\x0A\"  31 bytes  good  at 0:00.10",
      "2  D  256 bytes  bad (bytes 4-9, 200 unknown)  at 0:01.50",
      "3  D  256 bytes  truncated, 120 of 259 bytes read  at 0:04.00",
      "unread signal at 0:02.75 to 0:03.50",
      "3 blocks: 1 good, 2 not good (1 bad, 1 truncated); 1 stretch of signal unread; WAV, "
      "44100 Hz, 1 channel, 0:06.00"};
  EXPECT_EQ(memo.Lines(), expected);
}

// With several takes, a take's unread stretch counts for the merged tape only where no other
// take supplied a block there.
TEST(Reports, MergedUnreadIsWhatNoTakeAccountsFor) {
  convert::DecodeOutcome first = Outcome();
  first.blocks.erase(first.blocks.begin() + 1);           // take 1 missed block 2 ...
  // The first stretch covers block 2 (1.5 to 2.5 s), which the other take supplies, so it must
  // drop out. The second begins after the last block ends at 5.0 s, so it must stay.
  first.unread = {Stretch(1.4, 2.6), Stretch(5.5, 5.9)};  // ... where it left signal unread
  convert::DecodeOutcome second = Outcome();
  // This ends before the first block starts at 0.1 s, so no block accounts for it either.
  second.unread = {Stretch(0.0, 0.05)};
  decode::MergedTape merged;
  for (std::size_t i = 0; i < 3; ++i) {
    decode::MergedBlock block;
    block.block = Outcome().blocks[i];
    block.take = 1;
    // One entry for each take, in the order of the takes; the first take has none for the block
    // erased above. Takes count from 0, so take = 1 names the second.
    block.inTake = {i == 1 ? std::nullopt : std::optional(block.block.status),
                    std::optional(block.block.status)};
    merged.blocks.push_back(block);
  }
  const auto left = convert::UnreadByAll({first, second}, merged);
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(left[0].take, 0u);
  EXPECT_EQ(left[0].stretch.startSeconds, 5.5);
  EXPECT_EQ(left[1].take, 1u);
  EXPECT_EQ(left[1].stretch.startSeconds, 0.0);
}

}  // namespace

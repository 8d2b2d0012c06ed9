// A side split into its programs as real processes: convert --split and decode --split on tapes
// with several programs and odd names, and info's list of them.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "CliFixtures.h"

namespace {

using namespace cli_testing;
using testing_support::Outcome;

// A stray data block, then programs named "GAME", "game" and "A/B." (in that case and order).
Bytes Side() {
  // With no header ahead of it, this block belongs to no named program; the tests expect it as
  // "before-first-header". It is block 0 of eight: GAME takes 1 to 3, game 4 and 5, A/B. 6 and 7,
  // since MakeTape puts one header before the data blocks. Changing a length list here shifts the
  // indices and sizes the tests below expect.
  Bytes side = tape::MakeBlock(tape::kDataBlockType, Bytes(9, 0x11));
  Append(side, MakeTape("GAME", {256, 12}, 1));
  Append(side, MakeTape("game", {3}, 2));
  Append(side, MakeTape("A/B.", {40}, 3));
  return side;
}

// The tape's blocks from first, count of them, joined.
Bytes Part(const Bytes& tape, std::size_t first, std::size_t count) {
  Bytes part;
  const std::vector<Bytes> blocks = Blocks(tape);
  // Indices count from 0 and are not checked, so first + count must not pass the number of blocks:
  // Part(side, 6, 2) takes the last two of eight.
  for (std::size_t b = first; b < first + count; ++b) Append(part, blocks[b]);
  return part;
}

class SplitTest : public ProgramTest {};

TEST_F(SplitTest, ConvertWritesOneImagePerProgramNamedAfterItNeverReplacingOne) {
  const Bytes side = Side();
  Write("side.m5", side);
  const Outcome split = Run({"convert", Path("side.m5"), Path("programs"), "--split"});
  ASSERT_EQ(split.status, 0) << split.err;
  EXPECT_EQ(split.err, "");
  // The comparison is ordered, capitals before small letters. "A/B." must lose its slash and final
  // dot to be a file name, and "game" gets "-2" because it differs from "GAME" only in case.
  EXPECT_EQ(testing_support::FolderEntries(Path("programs")),
            (std::vector<std::string>{"A_B.m5", "GAME.m5", "before-first-header.m5", "game-2.m5"}));
  EXPECT_EQ(Read("programs/before-first-header.m5"), Part(side, 0, 1));
  EXPECT_EQ(Read("programs/GAME.m5"), Part(side, 1, 3));
  EXPECT_EQ(Read("programs/game-2.m5"), Part(side, 4, 2));
  EXPECT_EQ(Read("programs/A_B.m5"), Part(side, 6, 2));

  // Again: every file exists, so none is written.
  Write("programs/GAME.m5", Bytes{1});
  const Outcome again = Run({"convert", Path("side.m5"), Path("programs"), "--split"});
  EXPECT_EQ(again.status, 1);
  EXPECT_ONE_LINE_WITH(again.err, "which exists: --force (-f) replaces it");
  // The single byte is a marker: had the refused run written this file, the program's three blocks
  // would be here.
  EXPECT_EQ(Read("programs/GAME.m5"), Bytes{1});
  const Outcome forced =
      Run({"convert", Path("side.m5"), Path("programs"), "--split", "--cas", "--force"});
  ASSERT_EQ(forced.status, 0) << forced.err;
  // As .cas images, which MAME reads; the .m5 files stay as they were.
  const Outcome info = Run({"info", Path("programs/GAME.cas")});
  EXPECT_EQ(info.status, 0) << info.err;
  EXPECT_NE(info.out.find("tape image (.cas), 3 blocks"), std::string::npos) << info.out;
  EXPECT_EQ(Read("programs/GAME.m5"), Bytes{1});
}

TEST_F(SplitTest, DecodeSplitsTheTapeItWrote) {
  Bytes side = MakeTape("FIRST", {100});
  Append(side, MakeTape("SECOND", {20, 7}, 9));
  Write("side.wav", Wave(Signal(side)));
  // No --cas is given: the parts are expected as .cas like the tape named by -o.
  const Outcome decoded =
      Run({"decode", Path("side.wav"), "-q", "--split", Path("out"), "-o", Path("side.cas")});
  ASSERT_EQ(decoded.status, 0) << decoded.err;
  EXPECT_EQ(testing_support::FolderEntries(Path("out")),
            (std::vector<std::string>{"FIRST.cas", "SECOND.cas"}));
  const Outcome info = Run({"info", Path("out/SECOND.cas"), "--json"});
  const nlohmann::json json = nlohmann::json::parse(info.out);
  // SECOND's header and its data blocks of 20 and 7 bytes.
  EXPECT_EQ(json["summary"]["blocks"], 3);
  const Outcome refused = Run({"decode", Path("side.wav"), "-o", "-", "--split", Path("out")});
  EXPECT_EQ(refused.status, 2);
}

TEST_F(SplitTest, InfoListsThePrograms) {
  Write("side.m5", Side());
  const Outcome text = Run({"info", Path("side.m5")});
  ASSERT_EQ(text.status, 0) << text.err;
  // Blocks count from 1 here, so GAME's 2-4 is Part(side, 1, 3) above. Its size is the data alone,
  // 256 + 12 = 268, neither the header's 31 bytes nor the length 0x0200 the header states.
  EXPECT_NE(text.out.find("  4 programs:\n"
                          "    before-first-header  9 bytes, block 1, good\n"
                          "    GAME  file type 0x01, 268 bytes, load 0x8000, start 0x8010, "
                          "blocks 2-4, good\n"
                          "    game-2  file type 0x01, 3 bytes, load 0x8000, start 0x8010, "
                          "blocks 5-6, good\n"
                          "    A_B  file type 0x01, 40 bytes, load 0x8000, start 0x8010, "
                          "blocks 7-8, good\n"),
            std::string::npos)
      << text.out;
  const Outcome json = Run({"info", Path("side.m5"), "--json"});
  const nlohmann::json programs = nlohmann::json::parse(json.out)["programs"];
  // Must stop the test on a mismatch: indexing a const JSON array past its end is undefined.
  ASSERT_EQ(programs.size(), 4u);
  EXPECT_TRUE(programs[0]["header"].is_null());
  EXPECT_EQ(programs[1]["name"], "GAME");
  EXPECT_EQ(programs[1]["firstBlock"], 2);
  EXPECT_EQ(programs[1]["blocks"], 3);
  EXPECT_EQ(programs[1]["size"], 268);
  // The header keeps the name as on the tape, while the listing shows the file's form, A_B.
  EXPECT_EQ(programs[3]["header"]["name"], "A/B.");
}

}  // namespace

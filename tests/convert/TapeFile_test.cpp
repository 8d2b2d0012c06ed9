/*
 * Checks that tapes are read and written rightly in two forms: blocks alone, and a .cas image,
 * which puts a 16-byte header before them. Small helpers build blocks and join them, so that an
 * expected file can be spelt out as the blocks it should hold. The reading tests write such bytes
 * to a temporary directory and look at the kind, the blocks or the error that ReadTape gives. The
 * writing tests hand WriteTape one tape of good and damaged blocks and compare both the file and
 * the warnings.
 */
#include "TapeFile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "CasFormat.h"
#include "Errors.h"
#include "M5Format.h"
#include "TestFiles.h"
#include "TestTools.h"

namespace {

using testing_support::Bytes;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

Bytes Block(char type, const Bytes& data) {
  return tape::MakeBlock(static_cast<std::uint8_t>(type), data);
}

// Joins the parts in the order given, with nothing between them, as blocks lie in a file.
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

Bytes CasHeaderBytes() {
  const auto header = tape::CasHeader();
  return Bytes(header.begin(), header.end());
}

// Only the last ending counts, in either case of letters, and it needs its dot: "game.cas.m5" and
// "cas" are both M5, while ".cas" alone is Cas.
TEST(TapeFile, KindFollowsTheNameEnding) {
  const struct {
    const char* path;
    convert::TapeKind kind;
  } cases[] = {
      {"game.cas", convert::TapeKind::Cas},  {"GAME.CAS", convert::TapeKind::Cas},
      {"dir/x.Cas", convert::TapeKind::Cas}, {".cas", convert::TapeKind::Cas},
      {"game.m5", convert::TapeKind::M5},    {"game.cas.m5", convert::TapeKind::M5},
      {"gamecas", convert::TapeKind::M5},    {"cas", convert::TapeKind::M5},
      {"game.cass", convert::TapeKind::M5},  {"", convert::TapeKind::M5},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(convert::TapeKindForPath(c.path), c.kind) << c.path;
  }
}

TEST(TapeFile, ReadTapeTellsTheFormatsApartByTheirBytes) {
  TempDir dir;
  const Bytes blocks = Cat({Block('H', Bytes(31, 'n')), Block('D', Bytes(256, 7))});
  Bytes foreignHeader = CasHeaderBytes();
  // The first 6 bytes stay, the signature by which a .cas is known. The other 10 become 78, 91 and
  // so on up to 195, and the file must still be taken for a .cas.
  for (std::size_t i = 6; i < foreignHeader.size(); ++i) foreignHeader[i] = std::uint8_t(i * 13);
  const struct {
    const char* name;
    Bytes file;
    convert::TapeKind kind;
  } cases[] = {
      {"plain.m5", blocks, convert::TapeKind::M5},
      {"zeros.cas", Cat({CasHeaderBytes(), blocks}), convert::TapeKind::Cas},
      {"any-ten-bytes.cas", Cat({foreignHeader, blocks}), convert::TapeKind::Cas},
      // The content decides, not the name.
      {"named-m5.m5", Cat({CasHeaderBytes(), blocks}), convert::TapeKind::Cas},
      {"empty.m5", {}, convert::TapeKind::M5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(dir / c.name, c.file);
    const convert::TapeImage image = convert::ReadTape(dir / c.name);
    EXPECT_EQ(image.kind, c.kind);
    // The blocks come back without the .cas header, so both kinds give the same bytes. An empty
    // file is no error but an M5 without blocks.
    EXPECT_EQ(image.blocks, c.file.empty() ? Bytes{} : blocks);
  }
}

TEST(TapeFile, ReadTapeFailuresNameTheFile) {
  TempDir dir;
  // The whole 6-byte signature and 2 bytes more: enough to be taken for a .cas, too few for its
  // header of 16.
  WriteFile(dir / "cut.cas", Bytes{'S', 'O', 'R', 'D', 'M', '5', 0, 0});
  // /dev/zero never comes to an end, so the limit of 64 MiB has to stop the reading itself.
  const struct {
    std::string path;
    std::string message;
  } cases[] = {
      {dir / "missing.m5",
       "Cannot open file \"" + (dir / "missing.m5") + "\". No such file or directory"},
      {dir.path(), "Cannot open file \"" + dir.path() + "\". Is a directory"},
      {dir / "cut.cas", "Cannot read file \"" + (dir / "cut.cas") +
                            "\". Its .cas header is cut short after 8 of 16 bytes"},
      {"/dev/zero", "Cannot read file \"/dev/zero\". It is larger than 64 MiB, which no tape is"},
  };
  for (const auto& c : cases) {
    try {
      convert::ReadTape(c.path);
      ADD_FAILURE() << "no error for " << c.path;
    } catch (const tape::FileError& e) {
      EXPECT_EQ(e.what(), c.message);
    }
  }
}

// A tape with every kind of block a ".cas" must not hold: a bad checksum, a foreign type and a
// last block cut short.
struct MixedTape {
  // The order matters: the warnings number the blocks from 1 as All() joins them, so badChecksum
  // is 3, foreign is 4 and cutShort is 6.
  Bytes header = Block('H', Bytes(31, 'h'));
  Bytes good = Block('D', Bytes(100, 1));
  Bytes badChecksum = [] {
    Bytes b = Block('D', Bytes(20, 2));
    // The checksum is the block's last byte; one flipped bit there leaves the type, length and
    // data as they were.
    b.back() ^= 0x40;
    return b;
  }();
  Bytes foreign = Block('X', Bytes(5, 3));
  // A good block after two that are left out: the writer must go on past them.
  Bytes last = Block('D', Bytes(9, 4));
  Bytes cutShort = [] {
    Bytes b = Block('D', Bytes(50, 5));
    // The block still announces its 50 data bytes. It has to come last in All(), or the bytes
    // after it would be taken for its missing part.
    b.resize(30);
    return b;
  }();
  Bytes All() const { return Cat({header, good, badChecksum, foreign, last, cutShort}); }
};

TEST(TapeFile, AnM5KeepsEveryBlockAsGiven) {
  TempDir dir;
  const MixedTape tape;
  std::vector<std::string> warnings;
  convert::WriteTape(dir / "t.m5", convert::TapeKind::M5, tape.All(), warnings);
  EXPECT_EQ(ReadFile(dir / "t.m5"), tape.All());
  EXPECT_TRUE(warnings.empty());
}

TEST(TapeFile, ACasHoldsOnlyWholeGoodHAndDBlocksAndSaysWhatItLeftOut) {
  TempDir dir;
  const MixedTape tape;
  // A warning already in the list must still be there afterwards: WriteTape adds to the list and
  // does not clear it.
  std::vector<std::string> warnings{"earlier warning"};
  convert::WriteTape(dir / "t.cas", convert::TapeKind::Cas, tape.All(), warnings);
  // Damaged blocks are dropped whole and the rest move together in their old order, leaving no
  // gap.
  EXPECT_EQ(ReadFile(dir / "t.cas"), Cat({CasHeaderBytes(), tape.header, tape.good, tape.last}));
  EXPECT_EQ(warnings,
            (std::vector<std::string>{
                "earlier warning",
                "Block 3 (type D) left out of the .cas image: its checksum is wrong",
                "Block 4 (type X) left out of the .cas image: its type is neither H nor D",
                "Block 6 (type D) left out of the .cas image: it is truncated",
            }));
  const convert::TapeImage back = convert::ReadTape(dir / "t.cas");
  EXPECT_EQ(back.kind, convert::TapeKind::Cas);
  EXPECT_EQ(back.blocks, Cat({tape.header, tape.good, tape.last}));
}

TEST(TapeFile, WriteTapeRefusesToOverwriteTheSourceUnderAnotherName) {
  TempDir dir;
  const Bytes source = Block('D', Bytes(10, 9));
  WriteFile(dir / "source.wav", source);
  // A hard link gives one file two names, so comparing paths would not notice that source and
  // target are the same.
  ASSERT_EQ(::link((dir / "source.wav").c_str(), (dir / "link.m5").c_str()), 0);
  const tape::FileId id = tape::FileStream::OpenRead(dir / "source.wav").Id();
  std::vector<std::string> warnings;
  try {
    convert::WriteTape(dir / "link.m5", convert::TapeKind::M5, Bytes(3, 0), warnings, {id});
    ADD_FAILURE() << "overwrote its source";
  } catch (const tape::FileError& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot create file \"" + (dir / "link.m5") +
                                         "\". It is the same file as the source");
  }
  // The refusal has to come before the target is emptied, or the source would be lost in spite of
  // the error.
  EXPECT_EQ(ReadFile(dir / "source.wav"), source);
}

// MAME's own tool must accept every .cas written here.
TEST(TapeFile, CastoolAcceptsTheCasWritten) {
  ASSERT_TRUE(testing_support::ToolInstalled("castool"));
  TempDir dir;
  const MixedTape tape;
  std::vector<std::string> warnings;
  convert::WriteTape(dir / "t.cas", convert::TapeKind::Cas, tape.All(), warnings);
  const std::string command =
      "castool convert sordm5 '" + (dir / "t.cas") + "' '" + (dir / "t.wav") + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  // A plain WAV header takes 44 bytes, so a longer file holds samples too.
  EXPECT_GT(ReadFile(dir / "t.wav").size(), 44u);
}

}  // namespace

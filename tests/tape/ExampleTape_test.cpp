// The example tape is written by a script of its own in another language
// (scripts/make-example-tape); what it writes must be blocks of this layout, rebuilt byte for
// byte by the format unit, and the tape kept in examples/ must be what it writes.
#include <gtest/gtest.h>

#include <vector>

#include "M5Format.h"
#include "Process.h"
#include "TestFiles.h"

namespace {

using testing_support::Bytes;
using testing_support::ReadFile;
using testing_support::TempDir;

TEST(ExampleTapeTest, ScriptWritesBlocksOfTheFormat) {
  TempDir dir;
  const testing_support::Outcome made = testing_support::RunProcess(
      TALLOWIN_MAKE_EXAMPLE_TAPE, {dir / "example.m5"}, dir.path(), dir.path());
  ASSERT_EQ(made.status, 0) << made.err;
  const Bytes tape = ReadFile(dir / "example.m5");

  const std::vector<tape::BlockView> blocks = tape::SplitBlocks(tape);
  ASSERT_EQ(blocks.size(), 4u);
  Bytes rebuilt;
  std::vector<std::uint8_t> types;
  for (const tape::BlockView& block : blocks) {
    EXPECT_TRUE(block.Whole()) << "block at " << block.bytes.data() - tape.data();
    const Bytes again = tape::MakeBlock(block.Type(), block.Data());
    rebuilt.insert(rebuilt.end(), again.begin(), again.end());
    types.push_back(block.Type());
  }
  EXPECT_EQ(rebuilt, tape) << "the script's length bytes or checksums differ from the format's";
  EXPECT_EQ(types, (std::vector<std::uint8_t>{'H', 'D', 'D', 'D'}));
  // The header as the machine writes it: its fields where the format reads them.
  const auto header = tape::ReadHeaderFields(blocks[0].Type(), blocks[0].Data());
  ASSERT_TRUE(header.has_value());
  EXPECT_EQ(blocks[0].Length(), 31u);
  EXPECT_EQ(header->name, "TALLOWIN");
  EXPECT_EQ(header->length, blocks[1].Length() + blocks[2].Length() + blocks[3].Length());
  // The one place where a length byte and its data length differ.
  EXPECT_EQ(blocks[1].bytes[1], 0);
  EXPECT_EQ(blocks[1].Length(), 256u);

  EXPECT_EQ(ReadFile(TALLOWIN_EXAMPLE_TAPE), tape) << "examples/example.m5 is out of date";
}

}  // namespace

/*
 * Feeds byte files to tape::BlockExtractor and checks that the blocks come out unchanged and the
 * bytes between them are dropped. Fixed cases and a long random tape go through Extract in several
 * chunk sizes, because a block may be split at any point between two chunks. The random tape also
 * runs through the file stage, BytesToTape, and so does the memory test, in a forked child so that
 * its limit never touches the test process.
 */
#include "BlockExtractor.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <random>

#include "Errors.h"
#include "M5Format.h"
#include "RandomTapes.h"
#include "StageFeeding.h"
#include "Stages.h"
#include "TestFiles.h"

namespace {

using testing_support::Bytes;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

Bytes Extract(const Bytes& byteFile, std::size_t chunk) {
  return testing_support::FeedInChunks(tape::BlockExtractor(), byteFile, chunk);
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

TEST(BlockExtractorTest, BlocksAreCopiedAndTheRestSkipped) {
  Bytes longData(256);
  for (std::size_t i = 0; i < longData.size(); ++i) longData[i] = static_cast<std::uint8_t>(i);
  // Type, length byte, 256 data bytes and a last byte make 259. The data 0 to 255 add up to 32640,
  // or 0x7F80, whose low byte is the 0x80 at the end.
  const Bytes longBlock = Concat({{'D', 0x00}, longData, {0x80}});
  ASSERT_EQ(longBlock.size(), 259u);

  struct Case {
    const char* name;
    Bytes byteFile;
    Bytes tape;
  } cases[] = {
      {"block among other bytes",
       {0x00, 'H', 0x03, 0x10, 0x20, 0x30, 0x60, 0x00},
       {'H', 0x03, 0x10, 0x20, 0x30, 0x60}},
      {"length 0 is 256 data bytes, then the next block",
       Concat({{0x01}, longBlock, {'h', 'H', 0x01, 'D', 'D'}}),
       Concat({longBlock, {'H', 0x01, 'D', 'D'}})},
      {"H and D inside a block are data",
       {'H', 0x04, 'D', 0x01, 'H', 0x02, 0x99, 0x00, 'D', 0x01, 'H', 0x48},
       {'H', 0x04, 'D', 0x01, 'H', 0x02, 0x99, 'D', 0x01, 'H', 0x48}},
      {"no H or D, no block", {0x00, 'h', 'd', 'E', 0xC8, 0xC4, 0xFF}, {}},
      {"cut short in its data", {0x00, 'H', 0x05, 0x01, 0x02}, {'H', 0x05, 0x01, 0x02}},
      {"cut short after its length byte",
       {'D', 0x01, 0x07, 0x07, 'H', 0x00},
       {'D', 0x01, 0x07, 0x07, 'H', 0x00}},
      {"a lone type byte at the end", {0x00, 'D'}, {'D'}},
      {"empty", {}, {}},
  };
  for (const Case& c : cases) {
    // Size 1 parts a type byte from its length byte; size() + 1 gives everything in one chunk and
    // stays above zero for the empty case.
    for (const std::size_t chunk : {std::size_t{1}, std::size_t{3}, c.byteFile.size() + 1}) {
      EXPECT_EQ(Extract(c.byteFile, chunk), c.tape) << c.name << ", chunk " << chunk;
    }
  }
}

// Many blocks of random lengths between random bytes, fed whole, in odd-sized chunks and
// through the file stage, which loads the byte file whole.
TEST(BlockExtractorTest, ChunkingNeverChangesTheResult) {
  std::mt19937 random(11);
  testing_support::TapeRecipe recipe;
  recipe.blocks = 300;
  recipe.maxData = 255;
  recipe.fullBlockOneIn = 8;
  recipe.typeInDataOneIn = 4;
  recipe.randomChecksumOneIn = 1;
  Bytes expected = testing_support::RandomTape(random, recipe);
  Bytes byteFile;
  for (const tape::BlockView& block : tape::SplitBlocks(expected)) {
    // Zero to four filler bytes, 0x00 or 0x47, one below 'H'. Neither is a type byte, so expected
    // needs no change for them.
    for (int junk = random() % 5; junk > 0; --junk) byteFile.push_back(random() % 2 ? 0x00 : 0x47);
    byteFile.insert(byteFile.end(), block.bytes.begin(), block.bytes.end());
  }
  // A last block that announces 16 data bytes and has one: it is kept as far as it goes, so both
  // sides get it. The views in the loop point into expected, which may therefore grow only after
  // the loop.
  byteFile.insert(byteFile.end(), {'H', 0x10, 0x01});
  expected.insert(expected.end(), {'H', 0x10, 0x01});

  for (const std::size_t chunk :
       {byteFile.size(), std::size_t{1}, std::size_t{258}, std::size_t{4093}}) {
    EXPECT_EQ(Extract(byteFile, chunk), expected) << "chunk " << chunk;
  }
  TempDir dir;
  WriteFile(dir / "bytes", byteFile);
  tape::BytesToTape(dir / "bytes", dir / "out.m5");
  EXPECT_EQ(ReadFile(dir / "out.m5"), expected);
}

#if defined(__SANITIZE_ADDRESS__)
// GCC defines a macro under AddressSanitizer, Clang answers through __has_feature.
#define TALLOWIN_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TALLOWIN_ASAN 1
#endif
#endif

// The byte file is loaded whole; a process that cannot get that much memory gets the user's
// message, not std::bad_alloc.
TEST(BlockExtractorTest, OutOfMemoryLoadingTheByteFile) {
#ifdef TALLOWIN_ASAN
  GTEST_SKIP() << "AddressSanitizer cannot run under an address-space limit";
#endif
  TempDir dir;
  {
    // The inner scope closes the stream, so the file is complete before the fork.
    std::ofstream sparse(dir / "bytes", std::ios::binary);
    // Writing only the last byte gives a file of 1 GiB that takes hardly any disk space where
    // sparse files are supported.
    sparse.seekp((std::streamoff{1} << 30) - 1);
    sparse.put('H');
    ASSERT_TRUE(sparse.good());
  }
  const pid_t child = ::fork();
  if (child == 0) {
    long pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    // The first field of statm is the process's present address space in pages. The limit leaves
    // 64 MiB above it, far too little for the 1 GiB file.
    const rlim_t limit = static_cast<rlim_t>(pages) * ::sysconf(_SC_PAGESIZE) + (64 << 20);
    const rlimit addressSpace{limit, limit};
    bool ok = false;
    if (pages > 0 && ::setrlimit(RLIMIT_AS, &addressSpace) == 0) {
      try {
        tape::BytesToTape(dir / "bytes", dir / "out.m5");
      } catch (const tape::Error& e) {
        // The child's verdict travels in its exit status, since a failed expectation there would
        // be recorded only in its own copy of the test.
        ok = std::string(e.what()) == "Out of memory";
      } catch (...) {
      }
    }
    ::_exit(ok ? 0 : 1);
  }
  ASSERT_GT(child, 0);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

}  // namespace

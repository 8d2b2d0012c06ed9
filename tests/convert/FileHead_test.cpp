#include "FileHead.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "TestFiles.h"

namespace {

using convert::FileKind;
using testing_support::Bytes;

// The head is the file's first bytes, no more than the sniffer needs; what cannot be read is
// no head, and the name alone speaks.
TEST(FileHead, ReadsTheFirstBytesOfARegularFileAlone) {
  testing_support::TempDir dir;
  Bytes tape(convert::kFileKindBytes + 100);
  for (std::size_t i = 0; i < tape.size(); ++i) tape[i] = static_cast<std::uint8_t>(i);
  testing_support::WriteFile(dir / "long.m5", tape);
  EXPECT_EQ(convert::ReadFileHead(dir / "long.m5"),
            Bytes(tape.begin(), tape.begin() + convert::kFileKindBytes));

  const std::string wave("RIFF\0\0\0\0WAVEfmt \x10\0\0\0", 20);
  testing_support::WriteFile(dir / "take.m5", Bytes(wave.begin(), wave.end()));
  EXPECT_EQ(convert::FileKindAt(dir / "take.m5"), FileKind::Wave);
  EXPECT_EQ(convert::ExistingFileKind(dir / "take.m5"), FileKind::Wave);

  EXPECT_TRUE(convert::ReadFileHead(dir / "missing.m5").empty());
  EXPECT_EQ(convert::FileKindAt(dir / "missing.m5"), FileKind::M5Tape);
  EXPECT_EQ(convert::FileKindAt(dir.path()), FileKind::Unknown);
  // A name alone replaces nothing.
  EXPECT_EQ(convert::ExistingFileKind(dir / "missing.m5"), std::nullopt);
  ASSERT_EQ(::mkdir((dir / "folder.m5").c_str(), 0700), 0);
  EXPECT_EQ(convert::ExistingFileKind(dir / "folder.m5"), std::nullopt);
  ASSERT_EQ(::symlink("long.m5", (dir / "link").c_str()), 0);
  EXPECT_EQ(convert::ExistingFileKind(dir / "link"), FileKind::Unknown);
  ASSERT_EQ(::symlink("take.m5", (dir / "link.wav").c_str()), 0);
  EXPECT_EQ(convert::ExistingFileKind(dir / "link.wav"), FileKind::Wave);
}

// A pipe's bytes can be read only once: they are left for the conversion that reads it next,
// even where they are a recording's.
TEST(FileHead, LeavesAPipeUnread) {
  testing_support::TempDir dir;
  const std::string fifo = dir / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const int writer = ::open(fifo.c_str(), O_WRONLY);
  ASSERT_GE(writer, 0);
  const std::string wave("RIFF\0\0\0\0WAVEfmt ", 16);
  ASSERT_EQ(::write(writer, wave.data(), wave.size()), static_cast<ssize_t>(wave.size()));
  EXPECT_TRUE(convert::ReadFileHead(fifo).empty());
  EXPECT_EQ(convert::FileKindAt(fifo), FileKind::Unknown);
  char back[32];
  EXPECT_EQ(::read(reader, back, sizeof back), static_cast<ssize_t>(wave.size()));
  ::close(writer);
  ::close(reader);
}

}  // namespace

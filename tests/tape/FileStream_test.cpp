#include "FileStream.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "TestFiles.h"

namespace {

using testing_support::Bytes;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;
using tape::FileStream;

TEST(FileStreamTest, OpenErrorsCarryAbsolutePathAndCause) {
  TempDir dir;
  const std::string cwd = std::filesystem::current_path().string();
  struct Case {
    std::string path;
    std::string message;
  } cases[] = {
      {dir / "missing.m5",
       "Cannot open file \"" + dir.path() + "/missing.m5\". No such file or directory"},
      {dir.path(), "Cannot open file \"" + dir.path() + "\". Is a directory"},
      {"no/such/./dir/../x.wav",
       "Cannot open file \"" + cwd + "/no/such/x.wav\". No such file or directory"},
  };
  for (const Case& c : cases) {
    try {
      FileStream::OpenRead(c.path);
      ADD_FAILURE() << c.path << " opened";
    } catch (const tape::FileError& e) {
      EXPECT_EQ(e.what(), c.message);
    }
  }
}

TEST(FileStreamTest, BufferedReadWriteSeekAgreeWithTheFile) {
  TempDir dir;
  Bytes data(10000);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7 + 3);
  WriteFile(dir / "in", data);

  // A buffer smaller than the reads exercises refills and direct reads.
  FileStream in = FileStream::OpenRead(dir / "in", 64);
  EXPECT_EQ(in.Size(), data.size());
  EXPECT_EQ(in.ReadByte(), data[0]);
  EXPECT_EQ(in.ReadByte(), data[1]);
  in.Seek(-2);
  EXPECT_EQ(in.Position(), 0u);
  Bytes got(5000);
  ASSERT_EQ(in.Read(got.data(), 100), 100u);
  ASSERT_EQ(in.Read(got.data() + 100, 4900), 4900u);
  EXPECT_TRUE(std::equal(got.begin(), got.end(), data.begin()));
  in.Seek(4000);
  EXPECT_EQ(in.ReadByte(), data[9000]);
  Bytes rest(2000);
  EXPECT_EQ(in.Read(rest.data(), rest.size()), 999u);
  EXPECT_EQ(in.ReadByte(), -1);
  in.Close();

  FileStream::CreateOptions small;
  small.bufferSize = 64;
  FileStream out = FileStream::Create(dir / "out", small);
  const Bytes zeros(44, 0);
  out.Write(zeros.data(), zeros.size());
  out.Write(data.data(), data.size());
  out.Seek(-static_cast<std::int64_t>(out.Position()));
  out.Write("RIFF", 4);
  EXPECT_EQ(out.Size(), data.size() + 44);
  out.Close();
  Bytes expected = zeros;
  expected.insert(expected.end(), data.begin(), data.end());
  std::copy_n("RIFF", 4, expected.begin());
  EXPECT_EQ(ReadFile(dir / "out"), expected);
}

TEST(FileStreamTest, CreateTruncatesAnExistingFile) {
  TempDir dir;
  WriteFile(dir / "f", Bytes(100, 1));
  FileStream f = FileStream::Create(dir / "f");
  f.Write("ab", 2);
  f.Close();
  EXPECT_EQ(ReadFile(dir / "f"), (Bytes{'a', 'b'}));
}

TEST(FileStreamTest, CreateRefusesTheSourceUnderAnyNameBeforeTruncating) {
  TempDir dir;
  const Bytes original(50, 9);
  WriteFile(dir / "src", original);
  ASSERT_EQ(::link((dir / "src").c_str(), (dir / "hard").c_str()), 0);
  ASSERT_EQ(::symlink((dir / "src").c_str(), (dir / "soft").c_str()), 0);
  FileStream source = FileStream::OpenRead(dir / "src");
  FileStream::CreateOptions notSource;
  notSource.notSameAs = {source.Id()};
  for (const std::string& name : {dir / "src", dir / "hard", dir / "soft", dir / "./src"}) {
    try {
      FileStream::Create(name, notSource);
      ADD_FAILURE() << name << " created";
    } catch (const tape::FileError& e) {
      EXPECT_EQ(e.what(), "Cannot create file \"" + tape::AbsolutePath(name) +
                              "\". It is the same file as the source");
    }
  }
  EXPECT_EQ(ReadFile(dir / "src"), original);
}

TEST(FileStreamTest, PrivateFileRefusesLinksAndOtherOwners) {
  TempDir dir;
  const Bytes victim(20, 5);
  WriteFile(dir / "victim", victim);
  ASSERT_EQ(::symlink((dir / "victim").c_str(), (dir / "link.tmp").c_str()), 0);
  ASSERT_EQ(::link((dir / "victim").c_str(), (dir / "hard.tmp").c_str()), 0);
  FileStream::CreateOptions privately;
  privately.privateFile = true;

  struct Case {
    std::string name;
    std::string cause;
  } cases[] = {{"link.tmp", "It is a symbolic link"}, {"hard.tmp", "It has other links"}};
  for (const Case& c : cases) {
    try {
      FileStream::Create(dir / c.name, privately);
      ADD_FAILURE() << c.name << " created";
    } catch (const tape::FileError& e) {
      EXPECT_EQ(e.what(), "Cannot create file \"" + dir / c.name + "\". " + c.cause);
    }
  }
  if (::geteuid() == 0) {
    WriteFile(dir / "theirs.tmp", victim);
    ASSERT_EQ(::chown((dir / "theirs.tmp").c_str(), 65534, 65534), 0);
    EXPECT_THROW(FileStream::Create(dir / "theirs.tmp", privately), tape::FileError);
    EXPECT_EQ(ReadFile(dir / "theirs.tmp"), victim);
  }
  EXPECT_EQ(ReadFile(dir / "victim"), victim);

  FileStream mine = FileStream::Create(dir / "mine.tmp", privately);
  mine.Close();
  struct stat st;
  ASSERT_EQ(::stat((dir / "mine.tmp").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(FileStreamTest, FailedWriteIsReported) {
  FileStream full = FileStream::Create("/dev/full");
  const Bytes block(FileStream::kDefaultBuffer + 1, 0);
  try {
    full.Write(block.data(), block.size());
    full.Close();
    ADD_FAILURE() << "write to /dev/full succeeded";
  } catch (const tape::FileError& e) {
    EXPECT_STREQ(e.what(), "Cannot write file \"/dev/full\". No space left on device");
  }
}

}  // namespace

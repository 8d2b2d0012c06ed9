/*
 * Exercises file streams against real files in a temporary folder and compares the bytes left on
 * disk, or the exact error text, with what is expected. Creating a file is checked in two modes:
 * an ordinary destination is written to a temporary beside it that takes the name only on Close,
 * while a private file is written in place. Tests of the first mode therefore close the stream
 * before they read the destination back. The folder helpers look from outside the stream, to show
 * which entries exist and whether a file is still the same one.
 */
#include "FileStream.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "TestFiles.h"

namespace {

using tape::FileStream;
using testing_support::Bytes;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

TEST(FileStreamTest, OpenErrorsCarryAbsolutePathAndCause) {
  TempDir dir;
  const std::string cwd = std::filesystem::current_path().string();
  // The relative path shows that the message is built from the text alone: "./" is dropped and
  // "dir/.." cancels out, giving no/such/x.wav under the current folder although no such folder
  // exists.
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
      // The system lets a folder be opened for reading and fails only on the read, so OpenRead
      // itself has to find that case.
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
  // As 7 is odd, the pattern repeats only after 256 bytes, so bytes taken from a place 1 or 64 off
  // show as a mismatch.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7 + 3);
  WriteFile(dir / "in", data);

  // A buffer smaller than the reads exercises refills and direct reads.
  FileStream in = FileStream::OpenRead(dir / "in", 64);
  EXPECT_EQ(in.Size(), data.size());
  EXPECT_EQ(in.ReadByte(), data[0]);
  EXPECT_EQ(in.ReadByte(), data[1]);
  // Seek counts from the caller's position, here 2, and not from how far the buffer has read ahead
  // in the file.
  in.Seek(-2);
  EXPECT_EQ(in.Position(), 0u);
  Bytes got(5000);
  ASSERT_EQ(in.Read(got.data(), 100), 100u);
  ASSERT_EQ(in.Read(got.data() + 100, 4900), 4900u);
  EXPECT_TRUE(std::equal(got.begin(), got.end(), data.begin()));
  // 5000 bytes are read, so this lands on 9000. The byte read there leaves 999 of the 10000, which
  // is why the read of 2000 below comes back short, and the one after it gives -1 for the end.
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
  // Goes back to the start from 10044. The cast comes before the minus so that the negation is
  // done on a signed number.
  out.Seek(-static_cast<std::int64_t>(out.Position()));
  out.Write("RIFF", 4);
  // Overwriting the first four bytes must neither cut the file at the new position nor add to its
  // size.
  EXPECT_EQ(out.Size(), data.size() + 44);
  out.Close();
  Bytes expected = zeros;
  expected.insert(expected.end(), data.begin(), data.end());
  std::copy_n("RIFF", 4, expected.begin());
  EXPECT_EQ(ReadFile(dir / "out"), expected);
}

TEST(FileStreamTest, CreateReplacesAnExistingFile) {
  TempDir dir;
  // The old file is longer than the new one, so any of its bytes left behind would show after
  // "ab".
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
  // The identity comes from the open source rather than its path, so a hard link or a symbolic
  // link to it is recognised too.
  notSource.notSameAs = {source.Id()};
  for (const std::string& name : {dir / "src", dir / "hard", dir / "soft", dir / "./src"}) {
    try {
      FileStream::Create(name, notSource);
      ADD_FAILURE() << name << " created";
    } catch (const tape::FileError& e) {
      // The message gives the name that was asked for, made absolute, and not the source's own
      // name.
      EXPECT_EQ(e.what(), "Cannot create file \"" + tape::AbsolutePath(name) +
                              "\". It is the same file as the source");
    }
  }
  // A check made only after the file had been cut would still throw, but would leave the source
  // empty.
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
      // The / binds tighter than the +, so the path is joined before the text is put together.
      EXPECT_EQ(e.what(), "Cannot create file \"" + dir / c.name + "\". " + c.cause);
    }
  }
  // Only root may give a file to another user, so this case is left out for anyone else.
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
  // The mask removes the file type bits and leaves the permissions: read and write for the owner,
  // nothing for others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(FileStreamTest, FailedWriteIsReported) {
  FileStream full = FileStream::Create("/dev/full");
  // /dev/full opens normally and fails each write for lack of space. One byte more than the buffer
  // holds cannot all wait in memory; the error may come from Write or from Close, so both are
  // inside the try.
  const Bytes block(FileStream::kDefaultBuffer + 1, 0);
  try {
    full.Write(block.data(), block.size());
    full.Close();
    ADD_FAILURE() << "write to /dev/full succeeded";
  } catch (const tape::FileError& e) {
    EXPECT_STREQ(e.what(), "Cannot write file \"/dev/full\". No space left on device");
  }
}

// Names in folder other than those given, sorted.
std::vector<std::string> OtherEntries(const std::string& folder,
                                      const std::vector<std::string>& known) {
  // Names starting with a dot are listed too, which is how the temporaries are seen. The iterator
  // promises no order, hence the sort.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (std::find(known.begin(), known.end(), name) == known.end()) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool IsTemporaryOf(const std::string& entry, const std::string& name) {
  // For "out.wav" the prefix has 1 + 7 + 10 = 18 characters, and six more that vary make 24. The
  // size is compared first, so a longer or shorter ending does not pass.
  const std::string prefix = "." + name + ".tallowin-";
  return entry.size() == prefix.size() + 6 && entry.compare(0, prefix.size(), prefix) == 0;
}

// Tells a file rewritten in place from a new one that took over its name; 0 means that stat
// failed.
ino_t InodeOf(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

TEST(FileStreamTest, ReplacementTakesTheNameOnlyWhenClosed) {
  const Bytes old(100, 1);
  const Bytes fresh = {'n', 'e', 'w'};
  // The three ways a stream can end: an explicit Close, destruction without one, and another
  // stream assigned over it. Only the first may publish what was written.
  enum class End { Closed, Dropped, MovedOver };
  struct Case {
    const char* name;
    bool existing;
    End end;
  } cases[] = {
      {"over a file, closed", true, End::Closed},
      {"over a file, dropped unclosed", true, End::Dropped},
      {"over a file, another stream moved over it", true, End::MovedOver},
      {"new file, closed", false, End::Closed},
      {"new file, dropped unclosed", false, End::Dropped},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    if (c.existing) WriteFile(dir / "out.wav", old);
    {
      // The stream lives in this inner block so that its destructor has run before the folder is
      // looked at again.
      FileStream out = FileStream::Create(dir / "out.wav");
      // A buffer's worth and more, so that bytes have reached the disk.
      const Bytes many(FileStream::kDefaultBuffer + 1, 7);
      out.Write(many.data(), many.size());
      out.Seek(-static_cast<std::int64_t>(out.Position()));
      out.Write(fresh.data(), fresh.size());
      // From position 3 this returns to the end, so the stream is closed there and the file keeps
      // its full length, with only the first three bytes changed.
      out.Seek(static_cast<std::int64_t>(many.size()) - 3);
      // While it is written, the name still shows what was there, and only the temporary
      // stands beside it.
      if (c.existing) {
        EXPECT_EQ(ReadFile(dir / "out.wav"), old);
      } else {
        EXPECT_FALSE(testing_support::FileExists(dir / "out.wav"));
      }
      const auto beside = OtherEntries(dir.path(), {"out.wav"});
      ASSERT_EQ(beside.size(), 1u);
      EXPECT_TRUE(IsTemporaryOf(beside[0], "out.wav")) << beside[0];
      if (c.end == End::Closed) out.Close();
      if (c.end == End::MovedOver) {
        // The assignment has to discard the unfinished out.wav together with its temporary, while
        // the new stream goes on to finish other.wav normally.
        out = FileStream::Create(dir / "other.wav");
        out.Close();
      }
    }
    // However the stream ended, no temporary may remain.
    EXPECT_EQ(OtherEntries(dir.path(), {"out.wav", "other.wav"}), std::vector<std::string>{});
    if (c.end == End::Closed) {
      Bytes expected(FileStream::kDefaultBuffer + 1, 7);
      std::copy(fresh.begin(), fresh.end(), expected.begin());
      EXPECT_EQ(ReadFile(dir / "out.wav"), expected);
    } else if (c.existing) {
      EXPECT_EQ(ReadFile(dir / "out.wav"), old);
    } else {
      EXPECT_FALSE(testing_support::FileExists(dir / "out.wav"));
    }
  }
}

TEST(FileStreamTest, CreateRefusesWithTheSameMessagesAndLeavesNothing) {
  TempDir dir;
  ASSERT_EQ(::mkdir((dir / "folder").c_str(), 0755), 0);
  struct Case {
    std::string path;
    std::string cause;
  } cases[] = {
      {dir / "no/such/out.wav", "No such file or directory"},
      {dir / "folder", "Is a directory"},
      {dir / "folder/", "Is a directory"},
      {"", "No such file or directory"},
  };
  for (const Case& c : cases) {
    try {
      FileStream::Create(c.path);
      ADD_FAILURE() << c.path << " created";
    } catch (const tape::FileError& e) {
      EXPECT_EQ(e.what(), "Cannot create file \"" + tape::AbsolutePath(c.path) + "\". " + c.cause);
    }
  }
  // A refusal must not leave a temporary behind, neither beside the folder nor inside it.
  EXPECT_EQ(OtherEntries(dir.path(), {"folder"}), std::vector<std::string>{});
  EXPECT_EQ(OtherEntries(dir / "folder", {}), std::vector<std::string>{});
}

TEST(FileStreamTest, LongNamesAndIntermediateFiles) {
  TempDir dir;
  // The longest name a folder takes still gets a temporary beside it.
  const std::string longName(255, 'n');
  WriteFile(dir / longName, Bytes{1});
  FileStream out = FileStream::Create(dir / longName);
  out.Write("x", 1);
  // The usual pattern would need 1 + 255 + 10 + 6 = 272 characters, more than a name may have, so
  // only the number of entries is checked and not their form.
  EXPECT_EQ(OtherEntries(dir.path(), {longName}).size(), 1u);
  out.Close();
  EXPECT_EQ(ReadFile(dir / longName), (Bytes{'x'}));
  EXPECT_EQ(OtherEntries(dir.path(), {longName}), std::vector<std::string>{});

  // Intermediate files are the files themselves, cut and written in place.
  FileStream::CreateOptions privately;
  privately.privateFile = true;
  FileStream::CreateOptions locked = privately;
  locked.lockFirst = true;
  for (const FileStream::CreateOptions& options : {privately, locked}) {
    WriteFile(dir / "sord.tmp", Bytes(10, 3));
    ASSERT_EQ(::chmod((dir / "sord.tmp").c_str(), 0600), 0);
    const ino_t before = InodeOf(dir / "sord.tmp");
    FileStream tmp = FileStream::Create(dir / "sord.tmp", options);
    // The file is already empty once Create returns, before anything is written or closed, unlike
    // an ordinary destination.
    EXPECT_EQ(ReadFile(dir / "sord.tmp"), Bytes{});
    tmp.Write("b", 1);
    tmp.Close();
    // The same inode shows that the file was not replaced by a renamed temporary.
    EXPECT_EQ(InodeOf(dir / "sord.tmp"), before);
    EXPECT_EQ(ReadFile(dir / "sord.tmp"), (Bytes{'b'}));
  }
}

}  // namespace

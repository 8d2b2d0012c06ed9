// Outputs that take their new content together, and the temporaries a signal handler removes.
#include "ReplacementBatch.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "FileStream.h"
#include "TemporaryFiles.h"
#include "TestFiles.h"

namespace {

using testing_support::Bytes;
using testing_support::FolderEntries;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

void WriteText(tape::FileStream& out, const std::string& text) {
  out.Write(text.data(), text.size());
}

std::vector<std::string> Temporaries(const std::string& folder) {
  std::vector<std::string> found;
  for (const std::string& name : FolderEntries(folder)) {
    if (name.find(".tallowin-") != std::string::npos) found.push_back(name);
  }
  return found;
}

// Closed streams of a batch leave the old files until Commit, which puts every one in place.
TEST(ReplacementBatchTest, CommitPutsEveryOutputInPlaceTogether) {
  TempDir dir;
  WriteFile(dir / "a", Bytes{'o', 'l', 'd'});
  tape::ReplacementBatch batch;
  tape::FileStream::CreateOptions options;
  options.batch = &batch;
  for (const char* name : {"a", "b"}) {
    tape::FileStream out = tape::FileStream::Create(dir / name, options);
    WriteText(out, std::string("new ") + name);
    out.Close();
  }
  EXPECT_EQ(ReadFile(dir / "a"), (Bytes{'o', 'l', 'd'}));
  EXPECT_FALSE(testing_support::FileExists(dir / "b"));
  EXPECT_EQ(Temporaries(dir.path()).size(), 2u);
  batch.Commit();
  EXPECT_EQ(ReadFile(dir / "a"), (Bytes{'n', 'e', 'w', ' ', 'a'}));
  EXPECT_EQ(ReadFile(dir / "b"), (Bytes{'n', 'e', 'w', ' ', 'b'}));
  EXPECT_TRUE(Temporaries(dir.path()).empty());
}

// A batch dropped uncommitted (a run that failed) removes its temporaries and replaces nothing.
TEST(ReplacementBatchTest, ABatchDroppedUncommittedReplacesNothing) {
  TempDir dir;
  WriteFile(dir / "a", Bytes{'o', 'l', 'd'});
  {
    tape::ReplacementBatch batch;
    tape::FileStream::CreateOptions options;
    options.batch = &batch;
    tape::FileStream out = tape::FileStream::Create(dir / "a", options);
    WriteText(out, "new");
    out.Close();
    tape::FileStream unclosed = tape::FileStream::Create(dir / "c", options);
    WriteText(unclosed, "never closed");
  }
  EXPECT_EQ(ReadFile(dir / "a"), (Bytes{'o', 'l', 'd'}));
  EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"a"});
}

// What a signal handler calls: every temporary still open, closed into a batch or not, is gone.
TEST(ReplacementBatchTest, TemporariesAreKnownToTheSignalHandler) {
  TempDir dir;
  tape::ReplacementBatch batch;
  tape::FileStream::CreateOptions options;
  options.batch = &batch;
  tape::FileStream waiting = tape::FileStream::Create(dir / "a", options);
  waiting.Close();
  std::optional<tape::FileStream> open = tape::FileStream::Create(dir / "b");
  EXPECT_EQ(Temporaries(dir.path()).size(), 2u);
  tape::RemoveTemporariesNow();
  EXPECT_TRUE(Temporaries(dir.path()).empty());
}

}  // namespace

// Recordings as other programs and damaged tapes make them, from scripts/make-test-recordings,
// decoded end to end. Each case is checked on its own so that one run lists every failure.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "DecodeRecording.h"
#include "Errors.h"
#include "M5Format.h"
#include "TestFiles.h"
#include "TestTools.h"

namespace {

using testing_support::Bytes;
using testing_support::FileExists;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::ToolInstalled;

// One line of the manifest: a recording's file name and the word for what must come of it. The
// test knows "tape", "bad-checksum", "dropout" and "none"; another word is a failure.
struct Case {
  std::string name;
  std::string expectation;
};

// Makes the recordings once for the whole suite, in one shared directory that the tests only read
// from. What they decode goes into a TempDir of their own, so no test sees another's output.
class Recordings : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Returning here leaves made_ false and dir_ null. SetUp then fails each test and names the
    // tool that is missing, rather than skipping it.
    if (!ToolInstalled("sox") || !ToolInstalled("castool")) return;
    dir_ = std::make_unique<TempDir>();
    // The script is given the directory to fill and the program to make recordings with. Its error
    // output is kept in that directory, so that SetUp can show it when the script fails.
    const std::string command = std::string(TALLOWIN_SCRIPTS) + "/make-test-recordings '" +
                                dir_->path() + "' '" + TALLOWIN_EXE + "' 2>'" +
                                (*dir_ / "script.err") + "'";
    made_ = std::system(command.c_str()) == 0;
  }
  static void TearDownTestSuite() { dir_.reset(); }

  void SetUp() override {
    // The tools are asked for before made_, because the message for made_ reads a file under dir_,
    // which is set only when both are installed.
    ASSERT_TRUE(ToolInstalled("sox"));
    ASSERT_TRUE(ToolInstalled("castool"));
    ASSERT_TRUE(made_) << "make-test-recordings failed: "
                       << std::string(ReadFile(*dir_ / "script.err").begin(),
                                      ReadFile(*dir_ / "script.err").end());
  }

  // Reads pairs of words split at white space, so a recording's name must not hold a blank. A
  // manifest that cannot be opened gives an empty list, which the caller has to refuse.
  static std::vector<Case> Manifest() {
    std::vector<Case> cases;
    std::ifstream in(*dir_ / "manifest.txt");
    Case c;
    while (in >> c.name >> c.expectation) cases.push_back(c);
    return cases;
  }

  static std::string Path(const std::string& name) { return *dir_ / name; }

  // Static, since GoogleTest makes a new Recordings object for each test while the directory must
  // outlive them all.
  static std::unique_ptr<TempDir> dir_;
  static bool made_;
};

std::unique_ptr<TempDir> Recordings::dir_;
bool Recordings::made_ = false;

// Each block starts on a new line of its own, so the text can be put straight after a failure
// message. Without blocks it is empty.
std::string Describe(const convert::DecodeOutcome& outcome) {
  std::ostringstream text;
  for (const decode::DecodedBlock& b : outcome.blocks) {
    text << "\n  block " << b.index << " " << tape::TypeText(b.type) << " length " << b.length
         << " " << decode::StatusText(b.status) << " at " << b.startSeconds << " s, "
         << decode::ChannelText(b.channel) << " " << decode::PolarityText(b.polarity);
  }
  return text.str();
}

// The blocks of the tape, as the decoder must give them back.
std::vector<Bytes> BlocksOf(const Bytes& tape) {
  std::vector<Bytes> blocks;
  // The bytes are copied out of the views, so the result still holds when the tape passed in, a
  // temporary in the test below, is gone.
  for (const tape::BlockView& b : tape::SplitBlocks(tape)) {
    blocks.emplace_back(b.bytes.begin(), b.bytes.end());
  }
  return blocks;
}

TEST_F(Recordings, EachDecodesAsItsTapeSays) {
  const std::vector<Case> cases = Manifest();
  // Without this an empty manifest would let the loop run no case and the test pass.
  ASSERT_FALSE(cases.empty());
  const std::vector<Bytes> tape = BlocksOf(ReadFile(Path("tape.m5")));
  const std::vector<Bytes> badTape = BlocksOf(ReadFile(Path("bad-checksum.m5")));
  TempDir out;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " (" + c.expectation + ")");
    convert::DecodeRequest request;
    request.recording = Path(c.name);
    request.tape = out / (c.name + ".m5");
    // Damaged blocks are wanted too: the "bad-checksum" and "dropout" cases look for them in the
    // outcome.
    request.keep = convert::DecodeRequest::Keep::All;
    if (c.expectation == "none") {
      try {
        const convert::DecodeOutcome outcome = convert::DecodeRecording(request);
        ADD_FAILURE() << "found blocks in a recording without any:" << Describe(outcome);
      } catch (const tape::Error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "No tape block found in the recording \"" + request.recording + "\"");
      }
      // A decoding that found nothing must not leave a tape file behind.
      EXPECT_FALSE(FileExists(request.tape));
      continue;
    }
    convert::DecodeOutcome outcome;
    try {
      outcome = convert::DecodeRecording(request);
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what();
      // There is no outcome to look at, so go on with the next recording and keep the list of
      // failures complete.
      continue;
    }
    // Written block by block as they were found, whatever they are.
    Bytes written;
    for (const decode::DecodedBlock& b : outcome.blocks) {
      written.insert(written.end(), b.bytes.begin(), b.bytes.end());
    }
    EXPECT_EQ(ReadFile(request.tape), written);
    if (c.expectation == "tape" || c.expectation == "bad-checksum") {
      const std::vector<Bytes>& expected = c.expectation == "tape" ? tape : badTape;
      // Index of the one block that must be bad, counted from 0, so the third. SIZE_MAX matches no
      // index: on the undamaged tape every block must be good.
      const std::size_t bad = c.expectation == "tape" ? SIZE_MAX : 2;
      EXPECT_EQ(outcome.blocks.size(), expected.size()) << Describe(outcome);
      // The size check above does not stop the test, so the shorter of the two lists bounds the
      // loop.
      for (std::size_t i = 0; i < std::min(outcome.blocks.size(), expected.size()); ++i) {
        const decode::DecodedBlock& b = outcome.blocks[i];
        EXPECT_EQ(b.bytes, expected[i]) << "block " << i << Describe(outcome);
        EXPECT_EQ(b.status, i == bad ? decode::BlockStatus::Bad : decode::BlockStatus::Good)
            << "block " << i << Describe(outcome);
      }
      // The expectation is also the name of the reference tape: "bad-checksum" is compared with
      // bad-checksum.m5.
      EXPECT_EQ(ReadFile(request.tape), ReadFile(Path(c.expectation + ".m5")));
      // Every block read: no tape signal is left unread.
      EXPECT_TRUE(outcome.unread.empty())
          << outcome.unread.size() << " unread, the first at " << outcome.unread[0].startSeconds;
    } else if (c.expectation == "dropout") {
      // The long data block lost 30 ms: whatever else is found, it must not pass as good.
      bool longBlockFound = false;
      for (const decode::DecodedBlock& b : outcome.blocks) {
        // The damaged block is known by its length of 256, which has to survive the dropout.
        if (b.length == 256) {
          longBlockFound = true;
          EXPECT_FALSE(b.Ok()) << Describe(outcome);
          // Read through the dropout to its end, the bytes it took listed as unknown.
          EXPECT_EQ(b.status, decode::BlockStatus::Bad) << Describe(outcome);
          EXPECT_FALSE(b.unknownBytes.empty()) << Describe(outcome);
        } else if (b.Ok()) {
          // Other blocks may be damaged as well, but one that passes as good must match a block of
          // the tape byte for byte.
          EXPECT_NE(std::find(tape.begin(), tape.end(), b.bytes), tape.end())
              << "a good block that is not on the tape" << Describe(outcome);
        }
      }
      EXPECT_TRUE(longBlockFound) << "the damaged block must be listed" << Describe(outcome);
    } else {
      // A misspelt word in the manifest shows up here instead of passing unchecked.
      ADD_FAILURE() << "unknown expectation";
    }
  }
}

// A .cas written here, rendered by MAME's castool, decodes back to the same tape.
TEST_F(Recordings, CasRoundTripThroughCastool) {
  TempDir out;
  convert::DecodeRequest request;
  request.recording = Path("ours-44100.wav");
  request.tape = out / "ours.cas";
  ASSERT_NO_THROW(convert::DecodeRecording(request));
  // Only castool's exit status counts; what it prints is thrown away.
  const std::string command = "castool convert sordm5 '" + request.tape + "' '" +
                              (out / "castool.wav") + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << "castool refused the .cas";
  request.recording = out / "castool.wav";
  request.tape = out / "back.m5";
  convert::DecodeOutcome outcome;
  ASSERT_NO_THROW(outcome = convert::DecodeRecording(request));
  // The count of good blocks equals the count of all, so castool's rendering has damaged none. The
  // file comparison below then shows that none is missing.
  EXPECT_EQ(outcome.Good(), outcome.blocks.size()) << Describe(outcome);
  EXPECT_EQ(ReadFile(request.tape), ReadFile(Path("tape.m5")));
}

}  // namespace

#include "RecordingSniff.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "TestFiles.h"

namespace {

using convert::RecordingKind;

std::vector<std::uint8_t> Head(const std::string& text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

TEST(RecordingSniff, TellsEachRecordingBySignatureAndNothingElse) {
  struct Case {
    std::string head;
    RecordingKind kind;
  };
  const std::string sizes("\x24\x08\0\0", 4);
  const Case cases[] = {
      {"RIFF" + sizes + "WAVEfmt ", RecordingKind::Wave},
      {"RF64" + sizes + "WAVEds64", RecordingKind::Wave},
      {"fLaC\0\0\0\x22", RecordingKind::Flac},
      {"FORM" + sizes + "AIFFCOMM", RecordingKind::Aiff},
      {"FORM" + sizes + "AIFCFVER", RecordingKind::Aiff},
      {"OggS\0\x02", RecordingKind::Ogg},
      {"ID3\x04\0", RecordingKind::Mp3},
      // A RIFF that is not a WAVE (an AVI), a FORM that is not an AIFF (an IFF picture), a
      // signature cut short, letters in another case: tapes as far as this knows.
      {"RIFF" + sizes + "AVI LIST", RecordingKind::NotARecording},
      {"FORM" + sizes + "ILBMBMHD", RecordingKind::NotARecording},
      {"RIFF" + sizes + "WAV", RecordingKind::NotARecording},
      {"Ogg", RecordingKind::NotARecording},
      {"flac", RecordingKind::NotARecording},
      {"", RecordingKind::NotARecording},
      // A tape: an "H" block, and a MAME cassette image.
      {std::string("H\x1f\x02GAME", 7), RecordingKind::NotARecording},
      {std::string("SORDM5\0\0\0\0\0\0", 12), RecordingKind::NotARecording},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(convert::SniffRecording(Head(c.head)), c.kind) << c.head;
  }
}

TEST(RecordingSniff, ReadsTheFileAndTakesAnUnreadableOneForNoRecording) {
  testing_support::TempDir dir;
  const std::string wave = dir.path() + "/take.wav";
  const std::string shortFile = dir.path() + "/short.m5";
  testing_support::WriteFile(wave, Head(std::string("RIFF\0\0\0\0WAVEfmt \x10\0\0\0", 20)));
  testing_support::WriteFile(shortFile, Head("fL"));
  EXPECT_EQ(convert::SniffRecordingFile(wave), RecordingKind::Wave);
  EXPECT_EQ(convert::SniffRecordingFile(shortFile), RecordingKind::NotARecording);
  EXPECT_EQ(convert::SniffRecordingFile(dir.path() + "/missing.m5"), RecordingKind::NotARecording);
  EXPECT_EQ(convert::SniffRecordingFile(dir.path()), RecordingKind::NotARecording);
}

// A pipe's bytes can be read only once: they are left for the conversion that reads it next,
// even where they are a recording's.
TEST(RecordingSniff, LeavesAPipeUnread) {
  testing_support::TempDir dir;
  const std::string fifo = dir.path() + "/fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const int writer = ::open(fifo.c_str(), O_WRONLY);
  ASSERT_GE(writer, 0);
  const std::string wave("RIFF\0\0\0\0WAVEfmt ", 16);
  ASSERT_EQ(::write(writer, wave.data(), wave.size()), static_cast<ssize_t>(wave.size()));
  EXPECT_EQ(convert::SniffRecordingFile(fifo), RecordingKind::NotARecording);
  char back[32];
  EXPECT_EQ(::read(reader, back, sizeof back), static_cast<ssize_t>(wave.size()));
  ::close(writer);
  ::close(reader);
}

}  // namespace

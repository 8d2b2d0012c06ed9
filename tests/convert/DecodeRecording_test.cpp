#include "DecodeRecording.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "CasFormat.h"
#include "Errors.h"
#include "M5Format.h"
#include "TapeConvert.h"
#include "TestFiles.h"

namespace {

using testing_support::Bytes;
using testing_support::FileExists;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

Bytes Block(char type, const Bytes& data) {
  return tape::MakeBlock(static_cast<std::uint8_t>(type), data);
}

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

Bytes Ramp(std::size_t n, int step) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i * step + 1);
  return b;
}

// A header, a full data block, a block whose stored checksum is wrong, a short block.
struct TestTape {
  Bytes header = Block('H', Cat({Bytes{1}, Bytes{'G', 'A', 'M', 'E', ' ', ' ', ' ', ' ', ' '},
                                 Bytes{0x00, 0x80, 0x10, 0x00, 0x00, 0x80}, Bytes(15, 0)}));
  Bytes full = Block('D', Ramp(256, 3));
  Bytes badChecksum = [] {
    Bytes b = Block('D', Ramp(40, 5));
    b.back() = static_cast<std::uint8_t>(b.back() + 1);
    return b;
  }();
  Bytes last = Block('D', Ramp(7, 11));
  Bytes All() const { return Cat({header, full, badChecksum, last}); }
};

// The tape synthesised by our own "m5 to wave", checksums as they are on the tape.
std::string Record(const TempDir& dir, const Bytes& tape, int rate = 44100,
                   const std::string& name = "rec.wav") {
  WriteFile(dir / "source.m5", tape);
  tape::M5ToWave(dir / "source.m5", dir / name, false, rate);
  return dir / name;
}

convert::DecodeRequest Request(const std::string& recording, const std::string& tape) {
  convert::DecodeRequest request;
  request.recording = recording;
  request.tape = tape;
  return request;
}

TEST(DecodeRecording, WritesEveryBlockInOrderAndReportsTheBadOne) {
  TempDir dir;
  const TestTape tape;
  convert::DecodeRequest request = Request(Record(dir, tape.All()), dir / "out.m5");
  std::vector<double> progress;
  request.progress = [&](double p) { progress.push_back(p); };

  const convert::DecodeOutcome outcome = convert::DecodeRecording(request);
  EXPECT_EQ(ReadFile(dir / "out.m5"), tape.All()) << "bad block not written as on tape";
  ASSERT_EQ(outcome.blocks.size(), 4u);
  EXPECT_EQ(outcome.Good(), 3u);
  EXPECT_EQ(outcome.NotGood(), 1u);
  const decode::DecodedBlock& bad = outcome.blocks[2];
  EXPECT_EQ(bad.status, decode::BlockStatus::Bad);
  EXPECT_EQ(bad.bytes, tape.badChecksum);
  EXPECT_EQ(bad.storedChecksum, tape.badChecksum.back());
  EXPECT_EQ(bad.computedChecksum, static_cast<std::uint8_t>(tape.badChecksum.back() - 1));
  EXPECT_TRUE(outcome.warnings.empty());

  EXPECT_EQ(outcome.recording.container, "WAV");
  EXPECT_EQ(outcome.recording.sampleRate, 44100);
  EXPECT_EQ(outcome.recording.channels, 1);
  EXPECT_NEAR(outcome.seconds, outcome.recording.Seconds(), 1e-9);
  ASSERT_FALSE(progress.empty());
  for (std::size_t i = 1; i < progress.size(); ++i) EXPECT_GE(progress[i], progress[i - 1]);
  EXPECT_EQ(progress.back(), 1.0);
}

TEST(DecodeRecording, DropBadLeavesOutWhatIsNotGood) {
  TempDir dir;
  const TestTape tape;
  convert::DecodeRequest request = Request(Record(dir, tape.All()), dir / "out.m5");
  request.dropBad = true;
  const convert::DecodeOutcome outcome = convert::DecodeRecording(request);
  EXPECT_EQ(ReadFile(dir / "out.m5"), Cat({tape.header, tape.full, tape.last}));
  EXPECT_EQ(outcome.blocks.size(), 4u) << "the report still lists every block";
}

TEST(DecodeRecording, ACasGetsTheGoodBlocksAndAWarningForEachLeftOut) {
  TempDir dir;
  const TestTape tape;
  const Bytes foreign = Block('Z', Ramp(12, 1));
  const Bytes withForeign = Cat({tape.All(), foreign});
  const convert::DecodeOutcome outcome =
      convert::DecodeRecording(Request(Record(dir, withForeign), dir / "out.CAS"));
  const auto header = tape::CasHeader();
  EXPECT_EQ(ReadFile(dir / "out.CAS"),
            Cat({Bytes(header.begin(), header.end()), tape.header, tape.full, tape.last}));
  ASSERT_EQ(outcome.blocks.size(), 5u);
  ASSERT_EQ(outcome.warnings.size(), 2u);
  char at[32];
  std::snprintf(at, sizeof at, "%.3f s", outcome.blocks[2].startSeconds);
  EXPECT_EQ(outcome.warnings[0],
            "Block 3 (type D, at " + std::string(at) + ") left out of the .cas image: it is bad");
  std::snprintf(at, sizeof at, "%.3f s", outcome.blocks[4].startSeconds);
  EXPECT_EQ(outcome.warnings[1], "Block 5 (type Z, at " + std::string(at) +
                                     ") left out of the .cas image: its type is neither H nor D");
}

// A recording cut off inside its last block: that block is written at the size its length byte
// gives, the missing bytes as zeros, so that a later tool stays in step.
TEST(DecodeRecording, ABlockCutShortIsWrittenWholeWithZeros) {
  TempDir dir;
  const TestTape tape;
  const Bytes two = Cat({tape.header, tape.full});
  const std::string recording = Record(dir, two);
  Bytes wave = ReadFile(recording);
  // The 256-byte block's frames run from about 0.66 s to 1.9 s (0.3 s of lead-in, leader and
  // gap around each block, about 4.8 ms a byte); cut at 1.2 s, well inside them.
  const std::size_t cut = 44 + 2 * 44100 * 12 / 10;
  ASSERT_LT(cut, wave.size());
  wave.resize(cut);
  WriteFile(dir / "cut.wav", wave);  // header sizes still claim the whole; reading stops at the end

  const convert::DecodeOutcome outcome =
      convert::DecodeRecording(Request(dir / "cut.wav", dir / "out.m5"));
  ASSERT_EQ(outcome.blocks.size(), 2u);
  const decode::DecodedBlock& last = outcome.blocks[1];
  EXPECT_EQ(last.status, decode::BlockStatus::Truncated);
  ASSERT_EQ(last.bytes.size(), tape::BlockSize(0));
  EXPECT_LT(last.bytesRead, last.bytes.size());
  const Bytes out = ReadFile(dir / "out.m5");
  ASSERT_EQ(out.size(), tape.header.size() + tape::BlockSize(0));
  // The bytes read are the tape's; the rest are zeros.
  EXPECT_TRUE(
      std::equal(out.begin(), out.begin() + tape.header.size() + last.bytesRead, two.begin()));
  for (std::size_t i = tape.header.size() + last.bytesRead; i < out.size(); ++i) {
    ASSERT_EQ(out[i], 0) << "byte " << i;
  }
}

// A silent WAVE file made by hand: ten seconds of zeros.
std::string Silence(const TempDir& dir) {
  const std::uint32_t frames = 441000, data = frames * 2;
  Bytes wave = {'R', 'I', 'F', 'F'};
  auto put32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) wave.push_back((v >> (8 * i)) & 0xFF);
  };
  put32(36 + data);
  for (char c : std::string("WAVEfmt ")) wave.push_back(c);
  put32(16);
  put32(0x00010001);  // PCM, mono
  put32(44100);
  put32(88200);
  put32(0x00100002);  // 2 bytes a frame, 16 bits
  for (char c : std::string("data")) wave.push_back(c);
  put32(data);
  wave.resize(wave.size() + data, 0);
  WriteFile(dir / "silence.wav", wave);
  return dir / "silence.wav";
}

TEST(DecodeRecording, FailuresLeaveTheDestinationAsItWas) {
  TempDir dir;
  const TestTape tape;
  const std::string recording = Record(dir, tape.All());
  const std::string silence = Silence(dir);
  const Bytes before = {'o', 'l', 'd'};
  ASSERT_EQ(::link(recording.c_str(), (dir / "alias.m5").c_str()), 0);
  const Bytes recordingBytes = ReadFile(recording);

  const struct {
    const char* name;
    std::string recording;
    std::string tape;
    decode::ChannelMode channel;
    int channelIndex;
    std::string message;
  } cases[] = {
      {"no block", silence, dir / "old.m5", decode::ChannelMode::Auto, 0,
       "No tape block found in the recording \"" + silence + "\""},
      {"missing", dir / "missing.wav", dir / "old.m5", decode::ChannelMode::Auto, 0,
       "Cannot open file \"" + (dir / "missing.wav") + "\". No such file or directory"},
      {"no such channel", recording, dir / "old.m5", decode::ChannelMode::Single, 1,
       "The recording \"" + recording + "\" has 1 channel: there is no channel 2"},
      {"difference of one channel", recording, dir / "old.m5", decode::ChannelMode::Difference, 0,
       "The recording \"" + recording + "\" has 1 channel: a difference needs two"},
      {"itself", recording, dir / "alias.m5", decode::ChannelMode::Auto, 0,
       "Cannot create file \"" + (dir / "alias.m5") + "\". It is the same file as the source"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(dir / "old.m5", before);
    convert::DecodeRequest request = Request(c.recording, c.tape);
    request.channel = c.channel;
    request.channelIndex = c.channelIndex;
    try {
      convert::DecodeRecording(request);
      ADD_FAILURE() << "no failure";
    } catch (const tape::Error& e) {
      EXPECT_EQ(e.what(), c.message);
    }
    EXPECT_EQ(ReadFile(dir / "old.m5"), before);
    EXPECT_EQ(ReadFile(recording), recordingBytes);
  }
  // With no destination there before, none is made.
  EXPECT_THROW(convert::DecodeRecording(Request(silence, dir / "new.m5")), tape::Error);
  EXPECT_FALSE(FileExists(dir / "new.m5"));
}

TEST(InspectRecording, ReportsWithoutWritingAndWithoutFailingOnNoBlock) {
  TempDir dir;
  const TestTape tape;
  const std::string recording = Record(dir, tape.All(), 22050);
  const convert::DecodeOutcome found = convert::InspectRecording(recording);
  ASSERT_EQ(found.blocks.size(), 4u);
  EXPECT_EQ(found.recording.sampleRate, 22050);
  ASSERT_TRUE(found.blocks[0].header.has_value());
  EXPECT_EQ(found.blocks[0].header->name, "GAME");
  EXPECT_EQ(found.blocks[0].header->loadAddress, 0x8000);
  EXPECT_TRUE(convert::InspectRecording(Silence(dir)).blocks.empty());
}

}  // namespace

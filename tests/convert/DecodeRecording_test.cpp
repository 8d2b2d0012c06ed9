#include "DecodeRecording.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "CasFormat.h"
#include "Errors.h"
#include "M5Format.h"
#include "TapeConvert.h"
#include "TapeFile.h"
#include "TestFiles.h"
#include "WaveHeader.h"

namespace {

using testing_support::Bytes;
using testing_support::FileExists;
using testing_support::FolderEntries;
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

convert::DecodeRequest Request(
    const std::string& recording, const std::string& tape,
    convert::DecodeRequest::Keep keep = convert::DecodeRequest::Keep::All) {
  convert::DecodeRequest request;
  request.recording = recording;
  request.tape = tape;
  request.keep = keep;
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
  EXPECT_TRUE(outcome.leftOut.empty());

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

// Each block goes to the tape as it settles: the file is the blocks found, as a tape of its
// kind keeps them, and the outcome keeps of each block what it was asked to.
TEST(DecodeRecording, TheTapeIsTheBlocksFoundWrittenOneByOne) {
  TempDir dir;
  const TestTape tape;
  const std::string recording = Record(dir, Cat({tape.All(), Block('Z', Ramp(12, 1))}));
  const auto cas = tape::CasHeader();
  using Keep = convert::DecodeRequest::Keep;
  const struct {
    const char* tape;
    bool dropBad;
    Keep keep;
  } cases[] = {
      {"all.m5", false, Keep::All},
      {"dropped.m5", true, Keep::AllButBytes},
      {"all.cas", false, Keep::Count},
      {"dropped.cas", true, Keep::All},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tape);
    convert::DecodeRequest request = Request(recording, dir / c.tape, c.keep);
    request.dropBad = c.dropBad;
    std::vector<decode::DecodedBlock> settled;
    request.settled = [&settled](const decode::DecodedBlock& block) { settled.push_back(block); };
    const convert::DecodeOutcome outcome = convert::DecodeRecording(request);

    ASSERT_EQ(settled.size(), 5u);
    const bool toCas = convert::TapeKindForPath(c.tape) == convert::TapeKind::Cas;
    Bytes expected = toCas ? Bytes(cas.begin(), cas.end()) : Bytes{};
    for (std::size_t i = 0; i < settled.size(); ++i) {
      const decode::DecodedBlock& block = settled[i];
      EXPECT_EQ(block.index, i);
      EXPECT_EQ(block.bytes.size(), tape::BlockSize(block.bytes[1]));
      if ((c.dropBad || toCas) && !block.Ok()) continue;
      if (toCas && !tape::CasCanHold(block.type)) continue;
      expected.insert(expected.end(), block.bytes.begin(), block.bytes.end());
    }
    EXPECT_EQ(ReadFile(dir / c.tape), expected);
    // A ".cas" names what it leaves out, but not what dropBad does.
    EXPECT_EQ(outcome.leftOut.size(), toCas ? (c.dropBad ? 1u : 2u) : 0u);

    EXPECT_EQ(outcome.found, 5u);
    EXPECT_EQ(outcome.Good(), 4u);
    ASSERT_EQ(outcome.blocks.size(), c.keep == Keep::Count ? 0u : 5u);
    for (std::size_t i = 0; i < outcome.blocks.size(); ++i) {
      EXPECT_EQ(outcome.blocks[i].bytes, c.keep == Keep::All ? settled[i].bytes : Bytes{});
      EXPECT_EQ(outcome.blocks[i].status, settled[i].status);
      EXPECT_EQ(outcome.blocks[i].length, settled[i].length);
      EXPECT_EQ(outcome.blocks[i].startSample, settled[i].startSample);
    }
  }
  // Written beside the destination under a temporary name, which is gone.
  EXPECT_EQ(FolderEntries(dir.path()),
            (std::vector<std::string>{"all.cas", "all.m5", "dropped.cas", "dropped.m5", "rec.wav",
                                      "source.m5"}));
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
  EXPECT_EQ(outcome.leftOut,
            (std::vector<convert::LeftOutBlock>{
                {2, 'D', outcome.blocks[2].startSeconds, convert::CasRefusal::Bad},
                {4, 'Z', outcome.blocks[4].startSeconds, convert::CasRefusal::ForeignType}}));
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

// A recording that begins inside a block holds tape signal that gives no block: the failure
// says where it is.
TEST(DecodeRecording, TapeSignalThatGivesNoBlockIsNamedInTheFailure) {
  TempDir dir;
  const TestTape tape;
  const Bytes wave = ReadFile(Record(dir, tape.full));
  // The lead-in, the leader and the first frames: 0.22 s of 16-bit samples.
  const std::size_t cut = 2 * std::size_t(44100 * 22 / 100);
  Bytes trimmed(tape::kWaveHeaderSize);
  trimmed.insert(trimmed.end(), wave.begin() + long(tape::kWaveHeaderSize + cut), wave.end());
  const auto header = tape::WaveHeader(44100, trimmed.size());
  std::copy(header.begin(), header.end(), trimmed.begin());
  WriteFile(dir / "cut.wav", trimmed);
  try {
    convert::DecodeRecording(Request(dir / "cut.wav", dir / "out.m5"));
    ADD_FAILURE() << "no failure";
  } catch (const tape::Error& e) {
    // The block's frames, about 1.2 s of them, from the start.
    const std::string message = e.what();
    const std::string begins = "No tape block found in the recording \"" + (dir / "cut.wav") +
                               "\": it holds tape signal that could not be read, at 0.0";
    EXPECT_EQ(message.substr(0, begins.size()), begins);
    EXPECT_NE(message.find(" to 1.2"), std::string::npos) << message;
    EXPECT_EQ(message.substr(message.size() - 2), " s") << message;
  }
  EXPECT_FALSE(FileExists(dir / "out.m5"));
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
      // Not opened at all, since no block came to be written.
      {"no block, nowhere to write", silence, dir / "no/folder/t.cas", decode::ChannelMode::Auto, 0,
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
  // With no destination there before, none is made, and no temporary is left.
  const std::vector<std::string> entries = FolderEntries(dir.path());
  for (const char* name : {"new.m5", "new.cas"}) {
    EXPECT_THROW(convert::DecodeRecording(Request(silence, dir / name)), tape::Error);
    EXPECT_EQ(FolderEntries(dir.path()), entries) << name;
  }
}

// A file is read ahead of the decoder: a decoding cancelled from its progress (as the window
// cancels) ends with that very exception, leaving the destination as it was and no file behind.
TEST(DecodeRecording, ACancelledDecodingLeavesTheDestinationAsItWas) {
  TempDir dir;
  const TestTape tape;
  // Long enough for more chunks than are read ahead at once.
  const std::string recording = Record(dir, Cat({tape.All(), tape.All(), tape.All(), tape.All()}));
  int calls = 0;
  convert::DecodeRequest whole = Request(recording, dir / "whole.m5");
  whole.progress = [&](double) { ++calls; };
  convert::DecodeRecording(whole);
  const int all = calls;
  ASSERT_GE(all, 5);
  const Bytes before = {'o', 'l', 'd'};
  WriteFile(dir / "old.m5", before);
  const std::vector<std::string> entries = FolderEntries(dir.path());
  struct Cancelled : std::exception {
    const char* what() const noexcept override { return "Cancelled"; }
  };
  // At the first chunk, in the middle, and once the whole recording is read.
  for (const int callsBefore : {0, all / 2, all - 1}) {
    SCOPED_TRACE(callsBefore);
    convert::DecodeRequest request = Request(recording, dir / "old.m5");
    calls = 0;
    request.progress = [&](double) {
      if (calls++ == callsBefore) throw Cancelled();
    };
    EXPECT_THROW(convert::DecodeRecording(request), Cancelled);
    EXPECT_EQ(calls, callsBefore + 1);
    EXPECT_EQ(ReadFile(dir / "old.m5"), before);
    EXPECT_EQ(FolderEntries(dir.path()), entries);
  }
}

// A pipe is written directly, not under a temporary name; one that gets no block is not even
// opened, so that no ".cas" header goes to it.
TEST(DecodeRecording, APipeGetsTheTapeOrNothing) {
  TempDir dir;
  const TestTape tape;
  const std::string recording = Record(dir, tape.All());
  const std::string pipe = dir / "pipe.cas";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const auto cas = tape::CasHeader();
  for (const bool silent : {false, true}) {
    SCOPED_TRACE(silent ? "silence" : "a tape");
    // Open for reading first, so that opening it to write does not wait for a reader.
    const int fd = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    if (silent) {
      EXPECT_THROW(convert::DecodeRecording(Request(Silence(dir), pipe)), tape::Error);
    } else {
      convert::DecodeRecording(Request(recording, pipe));
    }
    // On Linux a reader sees a hang-up only once a writer has opened the pipe and closed it.
    pollfd poll = {fd, POLLIN, 0};
    ASSERT_GE(::poll(&poll, 1, 0), 0);
    EXPECT_EQ(poll.revents & POLLHUP, silent ? 0 : POLLHUP);
    Bytes got(4096);
    const ssize_t n = ::read(fd, got.data(), got.size());
    ::close(fd);
    ASSERT_GE(n, 0);
    got.resize(static_cast<std::size_t>(n));
    EXPECT_EQ(got, silent
                       ? Bytes{}
                       : Cat({Bytes(cas.begin(), cas.end()), tape.header, tape.full, tape.last}));
  }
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

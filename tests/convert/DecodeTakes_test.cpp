#include "DecodeTakes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "Errors.h"
#include "M5Format.h"
#include "Synthesiser.h"
#include "TestFiles.h"
#include "WaveHeader.h"

namespace {

using decode::BlockStatus;
using testing_support::Bytes;
using testing_support::FileExists;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

constexpr std::int32_t kRate = 44100;

Bytes MakeTape(std::uint32_t seed, const char* name) {
  std::mt19937 random(seed);
  Bytes header(31, 0);
  header[0] = 1;
  std::copy(name, name + std::char_traits<char>::length(name), header.begin() + 1);
  Bytes tape = tape::MakeBlock(tape::kHeaderBlockType, header);
  for (int b = 0; b < 4; ++b) {
    Bytes data(256);
    for (auto& byte : data) byte = static_cast<std::uint8_t>(random());
    const Bytes block = tape::MakeBlock(tape::kDataBlockType, data);
    tape.insert(tape.end(), block.begin(), block.end());
  }
  return tape;
}

// The tape as the synthesiser renders it, and where each block's signal begins and ends.
struct Rendering {
  std::vector<float> samples;
  std::vector<std::pair<std::size_t, std::size_t>> blocks;
};

Rendering Render(const Bytes& tape) {
  Rendering r;
  tape::Synthesiser synthesiser(kRate, [&](const std::uint8_t* data, std::size_t size) {
    for (std::size_t i = 0; i + 1 < size; i += 2)
      r.samples.push_back(float(std::int16_t(data[i] | data[i + 1] << 8)) / 32768.0f);
  });
  for (std::size_t at = 0; at < tape.size();) {
    const std::size_t size = tape::BlockSize(tape[at + 1]);
    const auto start = synthesiser.Samples();
    synthesiser.Block(tape.data() + at, size, false);
    r.blocks.emplace_back(start, synthesiser.Samples());
    at += size;
  }
  synthesiser.Finish();
  return r;
}

// A fault in a block's signal, at a fraction of its data (0 at its first byte, 1 at its last):
// by default a dropout of 40 ms in which the signal sinks far below the hiss.
struct Fault {
  std::size_t block;
  double at;
  double seconds = 0.04;
  float gain = 0.001f;  // of the signal within it; above 1, a burst of that much hiss instead
};

// One take of the tape: a deck's own lead-in and level, hiss, and faults. Written as a 16-bit
// WAVE file.
std::string RecordTake(const TempDir& dir, const std::string& name, const Bytes& tape,
                       std::uint32_t seed, std::vector<Fault> faults) {
  const Rendering r = Render(tape);
  std::mt19937 random(seed);
  std::normal_distribution<float> hiss(0.0f, 0.02f);
  const std::size_t leadIn = kRate / 4 + seed * 1000;
  const float level = 0.4f + 0.02f * float(seed % 5);
  std::vector<float> take(leadIn + r.samples.size() + kRate / 4, 0.0f);
  for (std::size_t i = 0; i < r.samples.size(); ++i) take[leadIn + i] = level * r.samples[i];
  for (const Fault& d : faults) {
    const auto [start, end] = r.blocks.at(d.block);
    // Past the lead-in and leader (0.2 s) and before the trailing gap (0.1 s).
    const double first = start + 0.21 * kRate, last = end - 0.12 * kRate;
    const auto from = leadIn + static_cast<std::size_t>(first + d.at * (last - first));
    const auto n = static_cast<std::size_t>(d.seconds * kRate);
    for (std::size_t i = from; i < from + n; ++i)
      take[i] = d.gain > 1 ? d.gain * hiss(random) : take[i] * d.gain;
  }
  for (float& v : take) v += hiss(random);

  Bytes file(tape::kWaveHeaderSize + 2 * take.size());
  const auto header = tape::WaveHeader(kRate, file.size());
  std::copy(header.begin(), header.end(), file.begin());
  for (std::size_t i = 0; i < take.size(); ++i) {
    const auto v = static_cast<std::int16_t>(std::lround(std::clamp(take[i], -1.0f, 1.0f) * 32767));
    file[tape::kWaveHeaderSize + 2 * i] = static_cast<std::uint8_t>(v & 0xFF);
    file[tape::kWaveHeaderSize + 2 * i + 1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
  }
  const std::string path = dir / name;
  WriteFile(path, file);
  return path;
}

std::vector<convert::DecodeRequest> Requests(const std::vector<std::string>& recordings) {
  std::vector<convert::DecodeRequest> requests(recordings.size());
  for (std::size_t i = 0; i < recordings.size(); ++i) requests[i].recording = recordings[i];
  return requests;
}

std::size_t NotGood(const convert::DecodeOutcome& take) {
  return take.NotGood();
}

class DecodeTakesTest : public testing::Test {
 protected:
  TempDir dir;
  const Bytes tape = MakeTape(1, "GAME");
};

TEST_F(DecodeTakesTest, TwoTakesThatTogetherHoldEveryBlockGiveTheWholeTapeInEitherOrder) {
  const std::string a = RecordTake(dir, "a.wav", tape, 1, {{1, 0.3}, {3, 0.7}});
  const std::string b = RecordTake(dir, "b.wav", tape, 2, {{2, 0.5}, {4, 0.2}});
  for (const auto& order : {std::vector{a, b}, std::vector{b, a}}) {
    const auto outcome = convert::DecodeTakes(Requests(order), dir / "out.m5", false);
    ASSERT_EQ(outcome.takes.size(), 2u);
    // Each take alone misses something, or the test proves nothing.
    EXPECT_GT(NotGood(outcome.takes[0]), 0u);
    EXPECT_GT(NotGood(outcome.takes[1]), 0u);
    EXPECT_EQ(ReadFile(dir / "out.m5"), tape);
    ASSERT_EQ(outcome.merged.blocks.size(), 5u);
    for (const auto& block : outcome.merged.blocks) {
      EXPECT_TRUE(block.block.Ok());
      ASSERT_TRUE(block.take.has_value());
      EXPECT_EQ(block.inTake[*block.take], BlockStatus::Good);
    }
    EXPECT_EQ(outcome.merged.goodPerTake[0], outcome.takes[0].Good());
    EXPECT_EQ(outcome.merged.goodPerTake[1], outcome.takes[1].Good());
  }
}

// Three takes damaged in one block, each at another place: the decoder reads each through its
// damage, the bytes after it at their places and the lost ones unknown, so the takes vote the
// block back together, whether the damage is a dropout or a burst of noise.
TEST_F(DecodeTakesTest, ThreeTakesDamagingOneBlockInDifferentPlacesGiveItBackByVote) {
  struct Case {
    const char* name;
    double seconds;
    float gain;
  };
  for (const Case c : {Case{"dropout of 40 ms", 0.04, 0.001f}, Case{"burst of 10 ms", 0.01, 20.0f},
                       Case{"dropout of 100 ms", 0.1, 0.0f}}) {
    SCOPED_TRACE(c.name);
    auto fault = [&](double at) { return Fault{2, at, c.seconds, c.gain}; };
    const std::vector<std::string> takes = {RecordTake(dir, "a.wav", tape, 1, {fault(0.15)}),
                                            RecordTake(dir, "b.wav", tape, 2, {fault(0.5)}),
                                            RecordTake(dir, "c.wav", tape, 3, {fault(0.85)})};
    const auto outcome = convert::DecodeTakes(Requests(takes), dir / "out.m5", false);
    for (const auto& take : outcome.takes) {
      EXPECT_EQ(NotGood(take), 1u);
      ASSERT_EQ(take.blocks.size(), 5u);
      // Read to its end, not cut short where the damage was.
      EXPECT_EQ(take.blocks[2].status, BlockStatus::Bad);
      EXPECT_FALSE(take.blocks[2].unknownBytes.empty());
    }
    EXPECT_EQ(ReadFile(dir / "out.m5"), tape);
    ASSERT_EQ(outcome.merged.blocks.size(), 5u);
    const auto& voted = outcome.merged.blocks[2];
    EXPECT_TRUE(voted.block.Ok());
    EXPECT_TRUE(voted.block.unknownBytes.empty());
    EXPECT_FALSE(voted.take.has_value());
    for (const auto& status : voted.inTake) EXPECT_NE(status, BlockStatus::Good);
  }
}

// A block whose leader a take lost leaves its frames unread in that take: the merged tape
// knows of it only where no other take read the block.
TEST_F(DecodeTakesTest, TapeSignalNoTakeReadIsKnownToTheMergedTape) {
  // From before the leader of block 2 to just into its frames.
  const Fault leaderLost{2, -0.1, 0.13, 0.0f};
  const std::string a = RecordTake(dir, "a.wav", tape, 1, {leaderLost});
  const std::string b = RecordTake(dir, "b.wav", tape, 2, {});
  const std::string c = RecordTake(dir, "c.wav", tape, 3, {leaderLost});
  const auto read = convert::DecodeTakes(Requests({a, b}), dir / "out.m5", false);
  ASSERT_EQ(read.takes[0].unread.size(), 1u);
  EXPECT_TRUE(read.takes[1].unread.empty());
  // Take a's stretch lies where block 2 was, past its lost leader.
  const auto& stretch = read.takes[0].unread[0];
  EXPECT_GT(stretch.startSeconds, read.takes[0].blocks[1].endSeconds);
  EXPECT_LT(stretch.endSeconds, read.takes[0].blocks[2].startSeconds);
  EXPECT_GT(stretch.endSeconds - stretch.startSeconds, 1.0);
  EXPECT_TRUE(read.unread.empty());
  EXPECT_EQ(ReadFile(dir / "out.m5"), tape);

  const auto lost = convert::DecodeTakes(Requests({a, c}), dir / "out.m5", false);
  ASSERT_EQ(lost.unread.size(), 2u);
  EXPECT_EQ(lost.unread[0].take, 0u);
  EXPECT_EQ(lost.unread[1].take, 1u);
  EXPECT_EQ(lost.unread[0].stretch.startSample, lost.takes[0].unread[0].startSample);
}

TEST_F(DecodeTakesTest, ATakeGivenTwiceGivesWhatItGivesOnce) {
  const std::string a = RecordTake(dir, "a.wav", tape, 1, {{1, 0.3}, {2, 0.6}});
  const auto once = convert::DecodeTakes(Requests({a}), dir / "once.m5", false);
  const auto twice = convert::DecodeTakes(Requests({a, a}), dir / "twice.m5", false);
  EXPECT_GT(NotGood(once.takes[0]), 0u);
  EXPECT_EQ(ReadFile(dir / "once.m5"), ReadFile(dir / "twice.m5"));
  ASSERT_EQ(once.merged.blocks.size(), twice.merged.blocks.size());
  for (std::size_t i = 0; i < once.merged.blocks.size(); ++i) {
    EXPECT_EQ(twice.merged.blocks[i].block.status, once.merged.blocks[i].block.status);
    EXPECT_EQ(twice.merged.blocks[i].inTake[0], twice.merged.blocks[i].inTake[1]);
  }
}

TEST_F(DecodeTakesTest, RefusalsNameTheRecordingAndWriteNoTape) {
  const std::string a = RecordTake(dir, "a.wav", tape, 1, {});
  const std::string other = RecordTake(dir, "other.wav", MakeTape(9, "OTHER"), 2, {});
  const std::string silence = dir / "silence.wav";
  {
    Bytes file(tape::kWaveHeaderSize + 2 * kRate);
    const auto header = tape::WaveHeader(kRate, file.size());
    std::copy(header.begin(), header.end(), file.begin());
    WriteFile(silence, file);
  }
  struct Case {
    std::vector<std::string> takes;
    std::string message;
  };
  const Case cases[] = {
      {{a, other},
       "The recording \"" + other +
           "\" is not of the same tape as the other takes: it shares no good block and no "
           "header name with them"},
      {{other, a},
       "The recording \"" + a +
           "\" is not of the same tape as the other takes: it shares no good block and no "
           "header name with them"},
      {{a, silence}, "No tape block found in the recording \"" + silence + "\""},
      {{silence, silence},
       "No tape block found in any of the recordings \"" + silence + "\" and \"" + silence + "\""},
  };
  for (const Case& c : cases) {
    try {
      convert::DecodeTakes(Requests(c.takes), dir / "out.m5", false);
      ADD_FAILURE() << c.message;
    } catch (const tape::Error& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
    EXPECT_FALSE(FileExists(dir / "out.m5"));
  }
  // Nor may the tape overwrite one of its takes.
  const Bytes before = ReadFile(other);
  EXPECT_THROW(convert::DecodeTakes(Requests({a, other}), other, false), tape::FileError);
  EXPECT_EQ(ReadFile(other), before);
}

}  // namespace

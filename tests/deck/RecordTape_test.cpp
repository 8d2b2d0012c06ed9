// record's operation through an input of the test's own: the stops, counted in frames of the
// recording; blocks settled while the input is still being read; the name taken from the first
// header; the kept recording; and an overrun, which a file device never has.
#include "RecordTape.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>

#include "DeckFakes.h"
#include "Errors.h"

namespace {

using deck_testing::MakeTape;
using deck_testing::RecordingSamples;
using deck_testing::ScriptedInput;
using deck_testing::Signal;
using testing_support::Bytes;
using testing_support::ReadFile;
using testing_support::TempDir;

constexpr std::int32_t kRate = 48000;
// Not a divisor of anything the recording is cut at.
constexpr std::size_t kChunk = 1013;

std::vector<std::int16_t> Silence(double seconds, int channels = 1) {
  return std::vector<std::int16_t>(
      static_cast<std::size_t>(std::lround(seconds * kRate)) * static_cast<std::size_t>(channels),
      0);
}

std::vector<std::int16_t> Then(std::vector<std::int16_t> a, const std::vector<std::int16_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct Recorded {
  deck::RecordOutcome outcome;
  std::vector<std::uint64_t> settledAt;  // the input's position as each block was settled
};

Recorded Record(ScriptedInput& input, deck::RecordRequest request) {
  Recorded recorded;
  request.input = &input;
  request.inputName = "fake";
  request.settled = [&](const decode::DecodedBlock&) {
    recorded.settledAt.push_back(input.Position());
  };
  recorded.outcome = deck::RecordTape(request);
  return recorded;
}

TEST(RecordTape, DecodesAsItComesAndStopsAfterSilenceOnceABlockWasRead) {
  TempDir dir;
  const Bytes tape = MakeTape("SILENCE", {256, 100, 7});
  const std::vector<std::int16_t> signal = Signal(tape, kRate);
  // A long silence before the tape starts stops nothing: no block has been read yet.
  const std::vector<std::int16_t> lead = Silence(2.0);
  ScriptedInput input(Then(lead, signal), {kRate, 1}, kChunk);
  deck::RecordRequest request;
  request.tape = dir / "got.m5";
  request.keep = dir / "kept.wav";
  request.silenceSeconds = 0.5;
  const Recorded recorded = Record(input, request);

  EXPECT_EQ(recorded.outcome.stop, deck::RecordStop::Silence);
  EXPECT_EQ(ReadFile(dir / "got.m5"), tape);
  ASSERT_EQ(recorded.settledAt.size(), 4u);
  // The header was told long before the recording ended.
  EXPECT_LT(recorded.settledAt.front(), lead.size() + signal.size() / 2);
  // The stop came half a second after the last block's last cycle, to within the watch's window
  // and a chunk; the kept recording is exactly what was read.
  int channels = 0;
  const std::vector<std::int16_t> kept = RecordingSamples(dir / "kept.wav", channels);
  EXPECT_EQ(channels, 1);
  const std::uint64_t end = recorded.outcome.decoded.blocks.back().endSample;
  EXPECT_GE(kept.size(), end + kRate / 2 - kRate / 20);
  EXPECT_LE(kept.size(), end + kRate / 2 + kRate / 20 + kChunk);
  EXPECT_TRUE(std::equal(signal.begin(), signal.end(), kept.begin() + lead.size()));
}

TEST(RecordTape, StopsAfterExactlyTheSecondsAskedForOrWhenAsked) {
  const Bytes tape = MakeTape("SECONDS", {256, 256, 256});
  const std::vector<std::int16_t> signal = Signal(tape, kRate);
  for (const bool asked : {false, true}) {
    SCOPED_TRACE(asked ? "asked" : "seconds");
    TempDir dir;
    // The tape on the right channel only: the decoder finds it there.
    std::vector<std::int16_t> stereo;
    for (const std::int16_t s : signal) stereo.insert(stereo.end(), {0, s});
    ScriptedInput input(stereo, {kRate, 2}, kChunk);
    deck::RecordRequest request;
    request.tape = dir / "got.m5";
    request.keep = dir / "kept.flac";
    if (asked) {
      request.stopRequested = [&input] { return input.Reads() == 50; };  // 50 chunks read
    } else {
      request.seconds = 1.25;
    }
    const Recorded recorded = Record(input, request);
    EXPECT_EQ(recorded.outcome.stop, asked ? deck::RecordStop::Asked : deck::RecordStop::Seconds);
    int channels = 0;
    const std::vector<std::int16_t> kept = RecordingSamples(dir / "kept.flac", channels);
    EXPECT_EQ(channels, 2);
    EXPECT_EQ(kept.size() / 2, asked ? 50 * kChunk : std::size_t{60000});
    // What was read whole before the stop is in the tape, from its first block on.
    const Bytes got = ReadFile(dir / "got.m5");
    const std::vector<tape::BlockView> original = tape::SplitBlocks(tape);
    std::size_t whole = 0;
    std::size_t bytes = 0;
    for (const decode::DecodedBlock& block : recorded.outcome.decoded.blocks) {
      if (!block.Ok()) break;
      bytes += original[whole++].bytes.size();
    }
    EXPECT_GE(whole, 1u);
    ASSERT_GE(got.size(), bytes);
    EXPECT_TRUE(
        std::equal(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(bytes), tape.begin()));
  }
}

TEST(RecordTape, AnOverrunIsAStretchOfSilenceInItsPlaceAndTheTimeLineHolds) {
  TempDir dir;
  const Bytes tape = MakeTape("OVERRUN", {256, 100, 7});
  const std::vector<std::size_t> starts = deck_testing::BlockStarts(tape, kRate);
  const std::vector<std::int16_t> signal = Signal(tape, kRate);
  ScriptedInput input(signal, {kRate, 1}, kChunk);
  // A tenth of a second lost in the middle of the long data block.
  const std::uint64_t lostAt = (starts[1] + starts[2]) / 2;
  const std::uint64_t lost = kRate / 10;
  input.OverrunAt(lostAt, lost);
  deck::RecordRequest request;
  request.tape = dir / "got.m5";
  request.keep = dir / "kept.wav";
  request.silenceSeconds = 0.5;
  std::vector<deck::LostStretch> told;
  request.lost = [&](const deck::LostStretch& stretch) { told.push_back(stretch); };
  const Recorded recorded = Record(input, request);

  ASSERT_EQ(recorded.outcome.lost.size(), 1u);
  const deck::LostStretch& stretch = recorded.outcome.lost[0];
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].startFrame, stretch.startFrame);
  // The read that overran began at the first chunk boundary at or after lostAt.
  EXPECT_GE(stretch.startFrame, lostAt);
  EXPECT_LT(stretch.startFrame, lostAt + kChunk);
  EXPECT_EQ(stretch.endFrame - stretch.startFrame, lost);
  EXPECT_DOUBLE_EQ(stretch.startSeconds, double(stretch.startFrame) / kRate);

  const std::vector<decode::DecodedBlock>& blocks = recorded.outcome.decoded.blocks;
  ASSERT_EQ(blocks.size(), 4u);
  EXPECT_TRUE(blocks[0].Ok());
  EXPECT_FALSE(blocks[1].Ok()) << "the block with the hole in it";
  // Blocks after the hole lie where they lie on the tape: their leaders as far into their
  // signal as the first one's.
  const std::uint64_t leadIn = blocks[0].startSample - starts[0];
  for (const std::size_t b : {2, 3}) {
    EXPECT_NEAR(double(blocks[b].startSample), double(starts[b] + leadIn), kRate * 0.01) << b;
    EXPECT_TRUE(blocks[b].Ok()) << b;
  }

  int channels = 0;
  const std::vector<std::int16_t> kept = RecordingSamples(dir / "kept.wav", channels);
  ASSERT_GE(kept.size(), stretch.endFrame);
  EXPECT_TRUE(std::all_of(kept.begin() + static_cast<std::ptrdiff_t>(stretch.startFrame),
                          kept.begin() + static_cast<std::ptrdiff_t>(stretch.endFrame),
                          [](std::int16_t s) { return s == 0; }));
  EXPECT_TRUE(std::equal(kept.begin() + static_cast<std::ptrdiff_t>(stretch.endFrame),
                         kept.begin() + static_cast<std::ptrdiff_t>(starts[4]),
                         signal.begin() + static_cast<std::ptrdiff_t>(stretch.endFrame)));
}

// The tape named after its first header block, in the folder the program runs in.
class InFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    before_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path());
  }
  void TearDown() override { std::filesystem::current_path(before_); }
  TempDir dir_;
  std::filesystem::path before_;
};

// A data block, then a header naming "ODD/NAME." and its data.
Bytes OddlyNamedTape() {
  Bytes tape = tape::MakeBlock(tape::kDataBlockType, Bytes(40, 0x55));
  deck_testing::Append(tape, MakeTape("ODD/NAME.", {30, 5}));
  return tape;
}

TEST_F(InFolder, TheTapeIsNamedAfterItsFirstHeaderWithTheBlocksBeforeIt) {
  const Bytes tape = OddlyNamedTape();
  ScriptedInput input(Signal(tape, kRate), {kRate, 1}, kChunk);
  deck::RecordRequest request;
  request.silenceSeconds = 0.3;
  std::vector<std::string> names;
  request.named = [&](const std::string& name) { names.push_back(name); };
  const Recorded recorded = Record(input, request);
  EXPECT_EQ(names, std::vector<std::string>{"ODD_NAME.m5"});
  EXPECT_EQ(recorded.outcome.tape, "ODD_NAME.m5");
  EXPECT_EQ(ReadFile("ODD_NAME.m5"), tape);
}

TEST_F(InFolder, ARefusedNameOrNoBlockFailsAndTheRecordingIsKeptAllTheSame) {
  struct Case {
    const char* what;
    Bytes tape;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"refused", OddlyNamedTape(), "ODD_NAME.m5 exists"},
      {"no block", {}, "No tape block found in the recording from the sound device \"fake\""},
      {"no header", tape::MakeBlock(tape::kDataBlockType, Bytes(40, 1)),
       "No header block was read to name the tape after; give it a name with -o and decode "
       "the kept recording"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<std::int16_t> signal = c.tape.empty() ? Silence(0.5) : Signal(c.tape, kRate);
    ScriptedInput input(signal, {kRate, 1}, kChunk);
    deck::RecordRequest request;
    request.keep = "kept.wav";
    request.seconds = 1.0 + double(signal.size()) / kRate;
    request.named = [](const std::string& name) { throw tape::Error(name + " exists"); };
    try {
      Record(input, request);
      ADD_FAILURE() << "no failure";
    } catch (const tape::Error& failure) {
      EXPECT_EQ(failure.what(), c.message);
    }
    EXPECT_FALSE(testing_support::FileExists("ODD_NAME.m5"));
    int channels = 0;
    EXPECT_FALSE(RecordingSamples("kept.wav", channels).empty());
    std::filesystem::remove("kept.wav");
  }
}

}  // namespace

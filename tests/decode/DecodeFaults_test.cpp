// What the decoder makes of faults on the tape and in the recording: a block is never called
// good when it is not, a damaged block is listed rather than dropped, and a recording without
// a tape gives no block at all.
#include "RecordingDecoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

#include "Recordings.h"

namespace {

using namespace recordings;
using decode::BlockStatus;

TEST(DecodeFaults, WrongChecksumOnTapeIsBadWithBytesAsWritten) {
  Bytes tape = StandardTape();
  const std::size_t second = tape::BlockSize(tape[1]);
  const std::size_t checksumAt = second + tape::BlockSize(tape[second + 1]) - 1;
  const std::uint8_t right = tape[checksumAt];
  tape[checksumAt] = static_cast<std::uint8_t>(right ^ 0x10);
  for (const int rate : {22050, 44100}) {
    SCOPED_TRACE(rate);
    Samples x = Synthesise(tape, rate);
    AddNoise(x, 25);
    const auto blocks = Decode(x, Options(rate));
    ASSERT_EQ(blocks.size(), 4u);
    EXPECT_EQ(TapeOf(blocks), tape);
    EXPECT_EQ(blocks[1].status, BlockStatus::Bad);
    EXPECT_TRUE(blocks[1].repairs.empty());
    EXPECT_EQ(blocks[1].storedChecksum, tape[checksumAt]);
    EXPECT_EQ(blocks[1].computedChecksum, right);
    for (std::size_t i : {0, 2, 3}) EXPECT_EQ(blocks[i].status, BlockStatus::Good);
  }
}

TEST(DecodeFaults, DropoutInsideABlockIsListedButNeverGood) {
  const Bytes tape = StandardTape();
  const auto spans = BlockSpans(tape, 44100);
  // Inside the 256-byte block's data, well after its first frames.
  const std::size_t at = spans[1].start + 4410 + 8000;
  struct Dropout {
    const char* name;
    std::size_t samples;
    double keep;  // of the level, during the dropout
  };
  const std::size_t first = tape::BlockSize(tape[1]);
  const Bytes truth(tape.begin() + first, tape.begin() + first + 259);
  for (const Dropout d :
       {Dropout{"silence 50 ms", 2205, 0.0}, Dropout{"-30 dB for 5 ms", 220, 0.03},
        Dropout{"silence 2 ms", 88, 0.0}, Dropout{"one cycle", 14, 0.0}}) {
    SCOPED_TRACE(d.name);
    Samples x = Synthesise(tape, 44100);
    for (std::size_t i = at; i < at + d.samples; ++i) x[i] = static_cast<float>(x[i] * d.keep);
    AddNoise(x, 30);
    const auto blocks = Decode(x, Options(44100));
    ASSERT_GE(blocks.size(), 4u);
    // Good only if every byte came through; a longer silence takes some with it, while a
    // signal only weakened may come through whole.
    if (blocks[1].status == BlockStatus::Good) {
      EXPECT_EQ(blocks[1].bytes, truth);
      if (d.keep == 0) {
        EXPECT_LT(d.samples, 100u);
      }
    }
    EXPECT_EQ(blocks[1].bytes.size(), 259u);
    EXPECT_EQ(blocks[1].length, 256u);
    // The blocks before and after are not disturbed, and nothing false is added.
    EXPECT_EQ(blocks.size(), 4u);
    EXPECT_EQ(blocks[0].status, BlockStatus::Good);
    EXPECT_EQ(blocks[2].status, BlockStatus::Good);
    EXPECT_EQ(blocks[3].status, BlockStatus::Good);
  }
}

TEST(DecodeFaults, RecordingCutInsideABlockGivesItTruncatedWithZeros) {
  const Bytes tape = StandardTape();
  const auto spans = BlockSpans(tape, 44100);
  Samples x = Synthesise(tape, 44100);
  // About a third of the 256-byte block's frames.
  x.resize(spans[1].start + 4410 + 20000);
  const auto blocks = Decode(x, Options(44100));
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0].status, BlockStatus::Good);
  const auto& cut = blocks[1];
  EXPECT_EQ(cut.status, BlockStatus::Truncated);
  ASSERT_EQ(cut.bytes.size(), 259u);
  EXPECT_GT(cut.bytesRead, 50u);
  EXPECT_LT(cut.bytesRead, 120u);
  const std::size_t first = tape::BlockSize(tape[1]);
  for (std::size_t i = 0; i < cut.bytesRead; ++i) ASSERT_EQ(cut.bytes[i], tape[first + i]) << i;
  for (std::size_t i = cut.bytesRead; i < cut.bytes.size(); ++i) ASSERT_EQ(cut.bytes[i], 0) << i;
  EXPECT_NEAR(double(cut.endSample), double(x.size()), 0.0005 * 44100 + 28);
}

TEST(DecodeFaults, BlockEndingAtTheVeryEndStillDecodes) {
  const Bytes tape = StandardTape();
  const auto spans = BlockSpans(tape, 44100);
  // Cut after the last frame, before the trailing cycle; and with the trailing cycle only.
  for (const std::size_t keepTrailing : {0, 14}) {
    SCOPED_TRACE(keepTrailing);
    Samples x = Synthesise(tape, 44100);
    x.resize(spans.back().end - 14 + keepTrailing);
    const auto blocks = Decode(x, Options(44100));
    ASSERT_EQ(blocks.size(), 4u);
    EXPECT_EQ(TapeOf(blocks), tape);
    EXPECT_EQ(blocks.back().status, BlockStatus::Good);
    EXPECT_NEAR(double(blocks.back().endSample), double(x.size()), 0.0005 * 44100);
  }
}

// Ten minutes of what is not a tape.
TEST(DecodeFaults, NoiseMusicAndSilenceGiveNoBlock) {
  const int rate = 22050;
  const std::size_t n = 600 * rate;
  std::mt19937 random(11);
  Samples noise(n);
  std::normal_distribution<double> normal(0, 0.3);
  for (float& v : noise) v = static_cast<float>(normal(random));

  // Notes of a quarter to half a second, sines and their harmonics, many near the two tones.
  Samples music(n);
  std::uniform_real_distribution<double> pitch(300, 4000), length(0.25, 0.5);
  for (std::size_t at = 0; at < n;) {
    const double f = pitch(random);
    const std::size_t end = std::min(n, at + std::size_t(length(random) * rate));
    for (std::size_t i = at; i < end; ++i) {
      const double t = double(i) / rate;
      const double s = std::sin(2 * std::numbers::pi * f * t);
      music[i] = static_cast<float>(0.5 * s + 0.2 * std::sin(6 * std::numbers::pi * f * t) +
                                    0.1 * (s > 0 ? 1 : -1));
    }
    at = end;
  }

  Samples silence(n, 0.0f);
  std::uniform_real_distribution<double> dither(-1.0 / 32768, 1.0 / 32768);
  for (std::size_t i = 0; i < n; i += 2) silence[i] = static_cast<float>(dither(random));

  for (const auto* x : {&noise, &music, &silence}) {
    EXPECT_TRUE(Decode(*x, Options(rate)).empty());
  }
  // And in stereo, a channel of each beside each other.
  EXPECT_TRUE(Decode(Stereo(noise, music), Options(rate, 2)).empty());
}

bool SameReport(const decode::DecodedBlock& a, const decode::DecodedBlock& b) {
  return a.index == b.index && a.bytes == b.bytes && a.status == b.status &&
         a.bytesRead == b.bytesRead && a.startSample == b.startSample &&
         a.endSample == b.endSample && a.channel.kind == b.channel.kind &&
         a.channel.index == b.channel.index && a.polarity == b.polarity &&
         a.leaderCycles == b.leaderCycles && a.speedPercent == b.speedPercent &&
         a.speedWanderPercent == b.speedWanderPercent && a.peakDbfs == b.peakDbfs &&
         a.minConfidence == b.minConfidence && a.repairs.size() == b.repairs.size();
}

TEST(DecodeFaults, ChunkingChangesNothing) {
  const Bytes tape = StandardTape();
  Samples left = Wobble(Synthesise(tape, 22050), 22050, 0.04, 12);
  AddNoise(left, 9);
  Samples right = left;
  Scale(right, -0.5);
  AddNoise(right, 6, 5);
  const Samples x = Stereo(left, right);
  const auto whole = Decode(x, Options(22050, 2));
  ASSERT_FALSE(whole.empty());
  for (const std::size_t chunk : {1, 3, 64, 4097, 100000}) {
    SCOPED_TRACE(chunk);
    const auto cut = Decode(x, Options(22050, 2), chunk);
    ASSERT_EQ(cut.size(), whole.size());
    for (std::size_t i = 0; i < cut.size(); ++i) EXPECT_TRUE(SameReport(cut[i], whole[i])) << i;
  }
  // Blocks taken as they come, as a writer of the tape does, are the same blocks, numbered alike.
  decode::RecordingDecoder decoder(Options(22050, 2));
  std::vector<decode::DecodedBlock> taken;
  const std::size_t chunk = 4096 * 2;
  for (std::size_t at = 0; at < x.size(); at += chunk) {
    decoder.Feed(std::span(x).subspan(at, std::min(chunk, x.size() - at)));
    for (auto& b : decoder.TakeBlocks()) taken.push_back(std::move(b));
  }
  decoder.Finish();
  for (auto& b : decoder.TakeBlocks()) taken.push_back(std::move(b));
  EXPECT_TRUE(decoder.Blocks().empty());
  ASSERT_EQ(taken.size(), whole.size());
  for (std::size_t i = 0; i < taken.size(); ++i) {
    EXPECT_TRUE(SameReport(taken[i], whole[i])) << i;
    EXPECT_EQ(taken[i].index, i);
  }
}

// Once a block reads good the decoder follows that stream alone; where it then fails, or goes
// quiet, the other streams must still give every block, whatever the chunking.
TEST(DecodeFaults, AChannelThatFailsLaterIsStoodInFor) {
  const Bytes tape = MakeTape({40, 256, 30, 100, 1, 256, 256, 256, 256, 256});
  const auto spans = BlockSpans(tape, 44100);
  struct Fault {
    const char* name;
    std::size_t from, to;  // samples of the left channel silenced
  };
  for (const Fault f :
       {Fault{"dropout in the long block", spans[2].start + 20000, spans[2].start + 22205},
        Fault{"left dead from the third block on", spans[3].start, ~0u}}) {
    SCOPED_TRACE(f.name);
    Samples left = Synthesise(tape, 44100);
    Samples right = left;
    for (std::size_t i = f.from; i < std::min(f.to, left.size()); ++i) left[i] = 0;
    // The left clearer, so that its reading of the first block is the one chosen.
    AddNoise(left, 40, 3);
    AddNoise(right, 20, 4);
    const Samples x = Stereo(left, right);
    const auto whole = Decode(x, Options(44100, 2));
    ASSERT_EQ(TapeOf(whole), tape);
    for (const auto& b : whole) EXPECT_EQ(b.status, BlockStatus::Good) << b.index;
    // The first block is read from the left, so the fault falls on the stream followed.
    EXPECT_EQ(decode::ChannelText(whole[0].channel), "left");
    EXPECT_NE(decode::ChannelText(whole[3].channel), "left");
    for (const std::size_t chunk : {1, 4097}) {
      SCOPED_TRACE(chunk);
      const auto cut = Decode(x, Options(44100, 2), chunk);
      ASSERT_EQ(cut.size(), whole.size());
      for (std::size_t i = 0; i < cut.size(); ++i) EXPECT_TRUE(SameReport(cut[i], whole[i])) << i;
    }
  }
}

// A block that the stream followed cannot read at all, only with the other polarity, close
// behind the one before: the leader it gave up on must send the others to look.
TEST(DecodeFaults, ABlockOnlyTheOtherPolarityReadsIsFound) {
  const Bytes tape = MakeTape({40, 30, 30, 30});
  const auto spans = BlockSpans(tape, 44100);
  Samples x = Synthesise(tape, 44100);
  for (std::size_t i = spans[2].start; i < spans[2].end; ++i) x[i] = -x[i];
  const auto whole = Decode(x, Options(44100));
  ASSERT_EQ(TapeOf(whole), tape);
  for (const auto& b : whole) EXPECT_EQ(b.status, BlockStatus::Good) << b.index;
  EXPECT_EQ(whole[1].polarity, decode::Polarity::Normal);
  EXPECT_EQ(whole[2].polarity, decode::Polarity::Inverted);
  const auto cut = Decode(x, Options(44100), 4097);
  ASSERT_EQ(cut.size(), whole.size());
  for (std::size_t i = 0; i < cut.size(); ++i) EXPECT_TRUE(SameReport(cut[i], whole[i])) << i;
}

// A recording in which hiss breaks two blocks in every stream: read again in a narrower band
// they come through, and no block is called good that is not on the tape.
TEST(DecodeFaults, BlocksNoStreamReadsAreReadAgainInANarrowerBand) {
  const Bytes tape = MakeTape({64, 64, 64, 64, 64, 64, 64, 64, 64}, 3);
  Samples x = Synthesise(tape, 22050);
  AddNoise(x, 7, 5 * 7 + 22050);
  const auto blocks = Decode(x, Options(22050));
  EXPECT_EQ(TapeOf(blocks), tape);
  for (const auto& b : blocks) EXPECT_EQ(b.status, BlockStatus::Good) << b.index;
}

TEST(DecodeFaults, NoiseAt8DbLosesAtMostOneBlockInTen) {
  const Bytes tape = MakeTape({64, 64, 64, 64, 64, 64, 64, 64, 64}, 3);
  Samples x = Synthesise(tape, 44100);
  AddNoise(x, 8, 21);
  const auto blocks = Decode(x, Options(44100));
  std::size_t good = 0;
  for (const auto& b : blocks) good += b.status == BlockStatus::Good;
  EXPECT_GE(good, 9u);
  EXPECT_LE(blocks.size(), 10u);
}

TEST(DecodeFaults, ChosenChannelAndPolarityAreReported) {
  const Bytes tape = MakeTape({20});
  Samples x = Synthesise(tape, 44100);
  Samples minus = x;
  Scale(minus, -1);
  // Anti-phase: the mix cancels, so the forced mix finds nothing and the difference reads.
  const Samples anti = Stereo(x, minus);
  auto options = Options(44100, 2);
  options.channel = decode::ChannelMode::Mix;
  EXPECT_TRUE(Decode(anti, options).empty());
  options.channel = decode::ChannelMode::Difference;
  auto blocks = Decode(anti, options);
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(decode::ChannelText(blocks[0].channel), "diff");
  EXPECT_EQ(blocks[0].polarity, decode::Polarity::Normal);
  // Right channel alone is the inverted recording.
  options.channel = decode::ChannelMode::Single;
  options.channelIndex = 1;
  blocks = Decode(anti, options);
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(decode::ChannelText(blocks[0].channel), "right");
  EXPECT_EQ(blocks[0].polarity, decode::Polarity::Inverted);
  EXPECT_EQ(TapeOf(blocks), tape);
  // Forced to the other polarity, every block is read with it; an even square wave read from
  // its other edges is only moved by half a period at each change of tone, which the reader
  // allows for, so a block may still read good, but only with the tape's bytes.
  options.polarity = decode::PolarityMode::Normal;
  for (const auto& b : Decode(anti, options)) {
    EXPECT_EQ(b.polarity, decode::Polarity::Normal);
    if (b.Ok()) {
      EXPECT_NE(std::search(tape.begin(), tape.end(), b.bytes.begin(), b.bytes.end()), tape.end());
    }
  }
}

TEST(DecodeFaults, OptionsOutOfRangeAreRefused) {
  struct Bad {
    double rate;
    int channels;
    decode::ChannelMode mode;
    int index;
  };
  for (const Bad b :
       {Bad{7999, 1, decode::ChannelMode::Auto, 0}, Bad{384001, 1, decode::ChannelMode::Auto, 0},
        Bad{44100, 0, decode::ChannelMode::Auto, 0}, Bad{44100, 9, decode::ChannelMode::Auto, 0},
        Bad{44100, 2, decode::ChannelMode::Single, 2},
        Bad{44100, 1, decode::ChannelMode::Difference, 0}}) {
    auto options = Options(b.rate, b.channels);
    options.channel = b.mode;
    options.channelIndex = b.index;
    EXPECT_THROW(decode::RecordingDecoder{options}, std::invalid_argument);
  }
}

}  // namespace

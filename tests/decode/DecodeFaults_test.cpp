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

// Damage inside a block: the reader finds the frames again after it, so the block is read to
// its end, the bytes the damage took listed as unknown and written as zeros, every other byte
// at its place. Where the length byte itself was lost, the frames read up to the block's end
// give its length. A signal only weakened may come through whole, and is good only then.
TEST(DecodeFaults, DamageInsideABlockLeavesItsOtherBytesInPlace) {
  const Bytes tape = StandardTape();
  const int rate = 44100;
  const auto spans = BlockSpans(tape, rate);
  // About 4.8 ms a byte, after a leader of 0.1 s.
  const double byteSamples = 15 * rate / tape::kShortCycleHz;
  enum class Kind { Silence, Weak, Burst };
  struct Damage {
    const char* name;
    std::size_t block;
    double ms;  // from the first byte's frame
    double lengthMs;
    Kind kind;
    // Where the leader was cut too, how much of it is lost is not known, nor so the block's
    // length: its bytes after the damage are the tape's, counted from its end.
    bool leaderCut = false;
    double speed = 1;  // the deck's, against the recording's
  };
  const Damage cases[] = {
      {"silence of 50 ms", 1, 37, 50, Kind::Silence},
      {"silence of 200 ms", 1, 600, 200, Kind::Silence},
      {"silence of 2 ms", 1, 740, 2, Kind::Silence},
      {"one cycle lost", 1, 370, 0.32, Kind::Silence},
      {"-30 dB for 5 ms", 1, 370, 5, Kind::Weak},
      {"a burst of noise of 10 ms", 1, 900, 10, Kind::Burst},
      {"near the end", 1, 1150, 10, Kind::Silence},
      // Too few frames come back to be found again, but they end the block.
      {"up to the last frames", 1, 1168, 50, Kind::Silence},
      {"the type and length bytes", 1, 0, 5, Kind::Silence},
      {"the length byte of a short block", 2, 5, 4, Kind::Silence},
      {"the first frames, leader cut", 2, -3, 10, Kind::Silence, true},
      {"silence of 50 ms, slow deck", 1, 500, 50, Kind::Silence, false, 0.65},
      {"silence of 50 ms, fast deck", 1, 500, 50, Kind::Silence, false, 1.3},
  };
  for (const Damage& d : cases) {
    SCOPED_TRACE(d.name);
    Samples x = Synthesise(tape, rate);
    const double data = double(spans[d.block].start) + 0.1 * rate;
    const auto from = static_cast<std::size_t>(data + d.ms * rate / 1000);
    const auto to = static_cast<std::size_t>(double(from) + d.lengthMs * rate / 1000);
    std::mt19937 random(5);
    std::normal_distribution<double> burst(0, 0.5);
    for (std::size_t i = from; i < to; ++i) {
      x[i] = d.kind == Kind::Silence ? 0.0f
             : d.kind == Kind::Weak  ? x[i] * 0.03f
                                     : static_cast<float>(burst(random));
    }
    if (d.speed != 1) x = Speed(x, d.speed);
    AddNoise(x, 30);
    const auto blocks = Decode(x, Options(rate));
    // The blocks before and after are not disturbed, and nothing false is added.
    ASSERT_EQ(blocks.size(), 4u);
    for (std::size_t i = 0; i < blocks.size(); ++i) {
      if (i != d.block) {
        EXPECT_EQ(blocks[i].status, BlockStatus::Good) << i;
      }
    }
    std::size_t at = 0;
    for (std::size_t i = 0; i < d.block; ++i) at += tape::BlockSize(tape[at + 1]);
    const Bytes truth(tape.begin() + long(at),
                      tape.begin() + long(at + tape::BlockSize(tape[at + 1])));
    const auto& hit = blocks[d.block];
    if (d.leaderCut) {
      EXPECT_EQ(hit.status, BlockStatus::Bad);
      ASSERT_FALSE(hit.unknownBytes.empty());
      EXPECT_EQ(hit.unknownBytes.front().first, 0u);
      const std::size_t tail = truth.size() - 12;
      ASSERT_GT(hit.bytes.size(), tail);
      EXPECT_TRUE(
          std::equal(hit.bytes.end() - long(tail), hit.bytes.end(), truth.end() - long(tail)));
      continue;
    }
    ASSERT_EQ(hit.bytes.size(), truth.size());
    if (hit.status == BlockStatus::Good) {
      EXPECT_EQ(hit.bytes, truth);
      EXPECT_TRUE(d.kind == Kind::Weak || d.lengthMs < 1);
      continue;
    }
    EXPECT_EQ(hit.status, BlockStatus::Bad);
    ASSERT_FALSE(hit.unknownBytes.empty());
    std::vector<bool> unknown(truth.size(), false);
    std::size_t count = 0;
    for (const decode::ByteRange& r : hit.unknownBytes) {
      ASSERT_LE(r.first, r.last);
      ASSERT_LT(r.last, truth.size());
      for (std::size_t p = r.first; p <= r.last; ++p) unknown[p] = true;
      count += r.last - r.first + 1;
    }
    EXPECT_EQ(hit.bytesRead, truth.size() - count);
    // What the damage took, and little more: a byte on either side at most, and the count by
    // time off by a few.
    const double firstLost = std::max(0.0, d.ms * rate / 1000 / byteSamples);
    const double lost = d.lengthMs * rate / 1000 / byteSamples;
    EXPECT_LE(double(count), lost + 5);
    EXPECT_GE(double(hit.unknownBytes.front().first), firstLost - 2);
    EXPECT_LE(double(hit.unknownBytes.back().last), firstLost + lost + 3);
    // A lost length byte is the one the frames say, which here is right.
    for (std::size_t p = 0; p < truth.size(); ++p) {
      ASSERT_EQ(hit.bytes[p], unknown[p] && p != 1 ? 0 : truth[p]) << "byte " << p;
    }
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

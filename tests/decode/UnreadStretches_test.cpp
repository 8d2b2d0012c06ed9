// Tape signal that no block accounts for is reported, and only tape signal: a block the decoder
// could not read at all leaves a stretch as long as its frames, while noise, music, talk and
// silence, and a tape read whole, leave none.
#include "RecordingDecoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

#include "Recordings.h"

namespace {

using namespace recordings;

struct Decoded {
  std::vector<decode::DecodedBlock> blocks;
  std::vector<decode::UnreadStretch> unread;
};

Decoded DecodeAll(std::span<const float> values, decode::DecoderOptions options,
                  std::size_t chunk = 0) {
  decode::RecordingDecoder decoder(options);
  Decoded out;
  if (chunk == 0) chunk = values.size() + 1;
  for (std::size_t at = 0; at < values.size(); at += chunk) {
    decoder.Feed(values.subspan(at, std::min(chunk, values.size() - at)));
    for (auto& u : decoder.TakeUnread()) out.unread.push_back(u);
  }
  decoder.Finish();
  for (auto& u : decoder.TakeUnread()) out.unread.push_back(u);
  out.blocks = decoder.TakeBlocks();
  return out;
}

// A block whose leader is gone cannot be read: its frames are reported, start to end.
TEST(UnreadStretches, ABlockThatCannotBeReadIsReportedWhereItsFramesAre) {
  const Bytes tape = StandardTape();
  struct Case {
    const char* name;
    int rate;
    bool cutStart;  // the recording begins inside the block's frames, rather than its leader lost
    int after = 0;  // renderings of the whole tape that follow, so that the recording goes on
                    // long after the block
  };
  for (const Case c :
       {Case{"leader lost, 22050", 22050, false}, Case{"leader lost, 44100", 44100, false},
        Case{"leader lost, 48000", 48000, false}, Case{"recording begins inside it", 44100, true},
        Case{"leader lost, the recording going on for a while", 44100, false, 4}}) {
    SCOPED_TRACE(c.name);
    const auto spans = BlockSpans(tape, c.rate);
    Samples x = Synthesise(tape, c.rate);
    // The 256-byte block: its leader and first frames.
    const std::size_t dataStart = spans[1].start + std::size_t(c.rate / 10);
    const std::size_t silencedTo = dataStart + std::size_t(c.rate / 50);
    std::size_t offset = 0;
    if (c.cutStart) {
      x.erase(x.begin(), x.begin() + long(silencedTo));
      offset = silencedTo;
    } else {
      for (std::size_t i = spans[1].start; i < silencedTo; ++i) x[i] = 0;
    }
    const Samples whole = Synthesise(tape, c.rate);
    for (int k = 0; k < c.after; ++k) x.insert(x.end(), whole.begin(), whole.end());
    AddNoise(x, 25);
    const Decoded d = DecodeAll(x, Options(c.rate));
    EXPECT_EQ(d.blocks.size(), (c.cutStart ? 2u : 3u) + 4u * std::size_t(c.after));
    ASSERT_EQ(d.unread.size(), 1u);
    const decode::UnreadStretch& u = d.unread[0];
    const double from = double(silencedTo - offset), to = double(spans[1].end - offset);
    EXPECT_NEAR(double(u.startSample), from, 0.03 * c.rate);
    EXPECT_NEAR(double(u.endSample), to, 0.03 * c.rate);
    EXPECT_NEAR(u.startSeconds, double(u.startSample) / c.rate, 1e-3);
    EXPECT_NEAR(u.endSeconds, double(u.endSample) / c.rate, 1e-3);
    // However the input is cut.
    for (const std::size_t chunk : {1, 4097}) {
      const Decoded cut = DecodeAll(x, Options(c.rate), chunk);
      ASSERT_EQ(cut.unread.size(), 1u) << chunk;
      EXPECT_EQ(cut.unread[0].startSample, u.startSample) << chunk;
      EXPECT_EQ(cut.unread[0].endSample, u.endSample) << chunk;
    }
  }
}

// A tape read whole leaves nothing unread, whatever the rate, and with damage read through.
TEST(UnreadStretches, ATapeReadWholeLeavesNothing) {
  const Bytes tape = MakeTape({256, 40, 1, 100});
  for (const int rate : {11025, 22050, 32000, 44100, 48000, 96000}) {
    SCOPED_TRACE(rate);
    Samples x = Synthesise(tape, rate);
    AddNoise(x, 20);
    const Decoded d = DecodeAll(x, Options(rate));
    EXPECT_EQ(TapeOf(d.blocks), tape);
    EXPECT_TRUE(d.unread.empty());
    // A dropout inside a block: the block accounts for it.
    const auto spans = BlockSpans(tape, rate);
    Samples y = Synthesise(tape, rate);
    for (std::size_t i = spans[1].start + std::size_t(rate / 2);
         i < spans[1].start + std::size_t(rate / 2 + rate / 10); ++i)
      y[i] = 0;
    AddNoise(y, 20);
    EXPECT_TRUE(DecodeAll(y, Options(rate)).unread.empty());
  }
}

// Minutes of what is not a tape: no block and no stretch.
TEST(UnreadStretches, NoiseMusicTalkAndSilenceRaiseNothing) {
  const int rate = 44100;
  const std::size_t n = 120 * rate;
  std::mt19937 random(17);
  std::normal_distribution<double> normal(0, 0.3);
  const auto tone = [&](double phase) { return std::sin(phase); };
  Samples noise(n), chords(n), octaves(n), talk(n), silence(n, 0.0f);
  for (float& v : noise) v = static_cast<float>(normal(random));
  // Chords of three to four notes, changing every quarter to half second, with vibrato, some
  // an octave apart in the tape's own band.
  std::uniform_real_distribution<double> pitch(200, 4000), length(0.25, 0.5);
  for (std::size_t at = 0; at < n;) {
    const double f = pitch(random), g = f * 1.26, h = f * 1.5;
    const std::size_t end = std::min(n, at + std::size_t(length(random) * rate));
    double p = 0;
    for (std::size_t i = at; i < end; ++i) {
      const double t = double(i) / rate;
      p += 2 * std::numbers::pi * (1 + 0.006 * std::sin(2 * std::numbers::pi * 5.5 * t)) / rate;
      chords[i] = static_cast<float>(0.3 * (tone(f * p) + tone(g * p) + tone(h * p)));
      octaves[i] = static_cast<float>(0.4 * (tone(f * p) + tone(2 * f * p)) *
                                      (0.6 + 0.4 * std::sin(2 * std::numbers::pi * 3 * t)));
    }
    at = end;
  }
  // Talk: a voice of 100 to 250 Hz with three formants, in syllables of 0.1 to 0.3 s, with
  // bursts of hiss for consonants and pauses between.
  std::uniform_real_distribution<double> voice(100, 250), syllable(0.1, 0.3), formant(300, 3000);
  for (std::size_t at = 0; at < n;) {
    const double f0 = voice(random), f1 = formant(random), f2 = formant(random) + 500;
    const std::size_t end = std::min(n, at + std::size_t(syllable(random) * rate));
    double p = 0;
    for (std::size_t i = at; i < end; ++i) {
      const double t = double(i - at) / rate;
      p += 2 * std::numbers::pi * f0 * (1 + 0.05 * std::sin(2 * std::numbers::pi * 4 * t)) / rate;
      double v = 0;
      for (int k = 1; k * f0 < 4000; ++k) {
        const double fk = k * f0;
        const double weight =
            1 / (1 + std::pow((fk - f1) / 150, 2)) + 0.7 / (1 + std::pow((fk - f2) / 200, 2));
        v += weight * std::sin(k * p);
      }
      const double envelope = std::sin(std::numbers::pi * t * rate / double(end - at));
      talk[i] = static_cast<float>(0.3 * envelope * v + (t < 0.03 ? 0.5 * normal(random) : 0.0));
    }
    at = end + std::size_t(syllable(random) * rate / 2);
  }
  struct Case {
    const char* name;
    const Samples* samples;
  };
  for (const Case c : {Case{"noise", &noise}, Case{"chords", &chords}, Case{"octaves", &octaves},
                       Case{"talk", &talk}, Case{"silence", &silence}}) {
    SCOPED_TRACE(c.name);
    const Decoded d = DecodeAll(*c.samples, Options(rate));
    EXPECT_TRUE(d.blocks.empty());
    for (const auto& b : d.blocks) {
      ADD_FAILURE() << decode::StatusText(b.status) << " at " << b.startSeconds << " type "
                    << int(b.type) << " size " << b.bytes.size() << " leader " << b.leaderCycles
                    << " read " << b.bytesRead << " unknown " << b.unknownBytes.size() << " speed "
                    << b.speedPercent;
    }
    EXPECT_TRUE(d.unread.empty()) << d.unread.size() << " stretches, the first at "
                                  << (d.unread.empty() ? 0 : d.unread[0].startSeconds) << " s";
  }
  // Two of them side by side in stereo.
  const Decoded stereo = DecodeAll(Stereo(talk, octaves), Options(rate, 2));
  EXPECT_TRUE(stereo.blocks.empty());
  for (const auto& b : stereo.blocks) {
    ADD_FAILURE() << decode::StatusText(b.status) << " at " << b.startSeconds << " type "
                  << int(b.type) << " size " << b.bytes.size() << " leader " << b.leaderCycles
                  << " read " << b.bytesRead << " unknown " << b.unknownBytes.size() << " "
                  << decode::ChannelText(b.channel);
  }
  EXPECT_TRUE(stereo.unread.empty());
}

}  // namespace

// n square cycles of length samples each, every one beginning low, appended to x.
void AppendSquares(Samples& x, double length, int n) {
  for (int k = 0; k < n; ++k) {
    const auto samples = static_cast<std::size_t>(std::lround(length * (k + 1))) -
                         static_cast<std::size_t>(std::lround(length * k));
    for (std::size_t i = 0; i < samples; ++i) x.push_back(i < samples / 2 ? -0.5f : 0.5f);
  }
}

// A leader at the tape's own tone, which is told, or a note at another pitch, which is not.
struct LeaderPitch {
  const char* name;
  double pitch;  // against the tape's short tone
  bool told;
};
constexpr LeaderPitch kLeaderPitches[] = {{"at the tape's speed", 1.0, true},
                                          {"a note 20 % higher", 1.2, false}};

// Right after a block, a long leader at the block's own speed whose frames no stream can read
// (cycles of a length between a short and a long one) begins the tape's next block: it is told
// as unread, not passed over. A note at another pitch there tells of nothing.
TEST(UnreadStretches, ALeaderRightAfterABlockWithoutFramesIsToldAsUnread) {
  const int rate = 44100;
  const Bytes tape = MakeTape({40});
  const auto spans = BlockSpans(tape, rate);
  const Samples clean = Synthesise(tape, rate);
  const double shortCycle = rate / tape::kShortCycleHz;
  for (const LeaderPitch& c : kLeaderPitches) {
    SCOPED_TRACE(c.name);
    // The header block as recorded, then at once 400 cycles of the leader's tone and 300 of
    // a length no frame has, then silence.
    Samples x(clean.begin(), clean.begin() + long(spans[0].end));
    const std::size_t leaderStart = x.size();
    AppendSquares(x, shortCycle / c.pitch, 400);
    AppendSquares(x, 1.55 * shortCycle, 300);
    x.resize(x.size() + rate / 2, 0.0f);
    AddNoise(x, 30);
    const Decoded d = DecodeAll(x, Options(rate));
    ASSERT_EQ(d.blocks.size(), 1u);
    EXPECT_EQ(d.blocks[0].status, decode::BlockStatus::Good);
    if (c.told) {
      ASSERT_EQ(d.unread.size(), 1u);
      // Within the leader, which is told from where the reader took it up.
      EXPECT_GE(double(d.unread[0].startSample), double(leaderStart));
      EXPECT_LT(double(d.unread[0].startSample), double(leaderStart) + 400 * shortCycle);
    } else {
      EXPECT_TRUE(d.unread.empty());
    }
  }
}

// A header's long leader whose frames nothing could read, before any block: the blocks that
// come after it at its speed say it was the tape's; at another pitch it was a note.
TEST(UnreadStretches, ALongLeaderWithoutFramesIsToldAsUnreadOnceABlockIsAtItsSpeed) {
  const int rate = 44100;
  const Bytes tape = MakeTape({40});
  const Samples clean = Synthesise(tape, rate);
  const double shortCycle = rate / tape::kShortCycleHz;
  for (const LeaderPitch& c : kLeaderPitches) {
    SCOPED_TRACE(c.name);
    // 1.2 seconds of the leader's tone and 300 cycles of a length no frame has, half a second
    // of silence, then the tape as recorded.
    Samples x;
    AppendSquares(x, shortCycle / c.pitch, static_cast<int>(1.2 * tape::kShortCycleHz * c.pitch));
    const std::size_t leaderEnd = x.size();
    AppendSquares(x, 1.55 * shortCycle, 300);
    x.resize(x.size() + rate / 2, 0.0f);
    x.insert(x.end(), clean.begin(), clean.end());
    AddNoise(x, 30);
    const Decoded d = DecodeAll(x, Options(rate));
    ASSERT_EQ(d.blocks.size(), 2u);
    EXPECT_EQ(d.blocks[0].status, decode::BlockStatus::Good);
    if (c.told) {
      ASSERT_EQ(d.unread.size(), 1u);
      EXPECT_LT(double(d.unread[0].startSample), 0.1 * rate);
      EXPECT_GT(double(d.unread[0].endSample), double(leaderEnd));
    } else {
      EXPECT_TRUE(d.unread.empty());
    }
  }
}

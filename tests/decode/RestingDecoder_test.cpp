// Where nothing looks like a leader (silence, noise between programs) most of the decoder's
// streams rest, and all start again a little before the next run of tape-like cycles: what it
// reads of a tape must not depend on what came before it, nor on how the input is cut around
// the places where the streams rest and start again.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "Recordings.h"

namespace {

using namespace recordings;
using decode::BlockStatus;

// A multiple of the samples of the recording in a folded step of the stream followed alone.
constexpr std::size_t kFoldSteps = 8;

bool SameReport(const decode::DecodedBlock& a, const decode::DecodedBlock& b) {
  return a.index == b.index && a.bytes == b.bytes && a.status == b.status &&
         a.startSample == b.startSample && a.endSample == b.endSample &&
         a.channel.kind == b.channel.kind && a.channel.index == b.channel.index &&
         a.polarity == b.polarity && a.leaderCycles == b.leaderCycles &&
         a.speedPercent == b.speedPercent && a.minConfidence == b.minConfidence;
}

// What lies before each take of the tape, and after the last.
enum class Between {
  Silence,  // digital silence
  Click,    // ... with a lone sample in its middle, heard and let go
  Hiss,     // the tape's own hiss, without its tones
};

struct Case {
  const char* name;
  int rate;
  bool stereo;  // the right channel the left inverted with its own hiss
  double seconds;
  Between between;
};

class RestingDecoder : public ::testing::TestWithParam<Case> {};

TEST_P(RestingDecoder, ReadsATapeAfterSilenceOrHissAsAlone) {
  const Case c = GetParam();
  const Bytes tape = MakeTape({256, 40});
  Samples left = Wobble(Synthesise(tape, c.rate), c.rate, 0.02, 8);
  const double hiss = Rms(left) * std::pow(10, -22 / 20.0);
  AddNoise(left, 22, 2);
  Samples right = left;
  Scale(right, -0.7);
  AddNoise(right, 18, 9);
  // Each take begins a whole number of the followed stream's folded steps, which count from the
  // recording's start, after the start: so that the same samples fall into each step.
  const auto Steps = [](std::size_t n) { return (n + kFoldSteps - 1) / kFoldSteps * kFoldSteps; };
  const std::size_t gap = Steps(static_cast<std::size_t>(c.seconds * c.rate));
  const std::size_t second = Steps(2 * gap + left.size());
  std::mt19937 random(11);
  std::normal_distribution<double> normal(0, hiss);
  Samples l, r;
  // What comes between, up to sample `to` of the recording.
  const auto Fill = [&](std::size_t to) {
    const std::size_t from = l.size();
    for (std::size_t i = from; i < to; ++i) {
      const bool hissing = c.between == Between::Hiss;
      l.push_back(hissing ? static_cast<float>(normal(random)) : 0.0f);
      r.push_back(hissing ? static_cast<float>(-0.7 * normal(random)) : 0.0f);
    }
    if (c.between == Between::Click) l[(from + to) / 2] = 0.25f;
  };
  const auto Take = [&] {
    l.insert(l.end(), left.begin(), left.end());
    r.insert(r.end(), right.begin(), right.end());
  };
  Fill(gap);
  Take();
  Fill(second);
  Take();
  Fill(l.size() + gap);
  const int channels = c.stereo ? 2 : 1;
  const Samples alone = c.stereo ? Stereo(left, right) : left;
  const Samples x = c.stereo ? Stereo(l, r) : l;

  const auto once = Decode(alone, Options(c.rate, channels));
  ASSERT_EQ(TapeOf(once), tape);
  for (const auto& b : once) EXPECT_EQ(b.status, BlockStatus::Good);
  const auto whole = Decode(x, Options(c.rate, channels));
  Bytes twice = tape;
  twice.insert(twice.end(), tape.begin(), tape.end());
  ASSERT_EQ(TapeOf(whole), twice);
  for (const std::size_t take : {0, 1}) {
    SCOPED_TRACE(take);
    const std::size_t offset = take == 0 ? gap : second;
    for (std::size_t i = 0; i < once.size(); ++i) {
      SCOPED_TRACE(i);
      const decode::DecodedBlock& a = once[i];
      const decode::DecodedBlock& b = whole[take * once.size() + i];
      EXPECT_EQ(b.status, a.status);
      EXPECT_EQ(b.startSample, a.startSample + offset);
      EXPECT_EQ(b.endSample, a.endSample + offset);
      EXPECT_EQ(b.leaderCycles, a.leaderCycles);
      EXPECT_EQ(decode::ChannelText(b.channel), decode::ChannelText(a.channel));
      EXPECT_EQ(b.polarity, a.polarity);
    }
  }
  for (const std::size_t chunk : {std::size_t{1}, std::size_t{4097}, std::size_t{100000}}) {
    SCOPED_TRACE(chunk);
    const auto cut = Decode(x, Options(c.rate, channels), chunk);
    ASSERT_EQ(cut.size(), whole.size());
    for (std::size_t i = 0; i < cut.size(); ++i) EXPECT_TRUE(SameReport(cut[i], whole[i])) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Gaps, RestingDecoder,
    ::testing::Values(Case{"silenceMono", 44100, false, 3.0, Between::Silence},
                      Case{"clickMono", 22050, false, 2.5, Between::Click},
                      Case{"silenceStereoParting", 44100, true, 2.0, Between::Silence},
                      Case{"clickStereo", 48000, true, 2.5, Between::Click},
                      Case{"clickAveragedSteps", 96000, false, 3.0, Between::Click},
                      Case{"hissMono", 44100, false, 3.0, Between::Hiss},
                      Case{"hissStereo", 22050, true, 3.0, Between::Hiss},
                      Case{"hissLowRate", 11025, false, 2.5, Between::Hiss}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

// The part of the deck that judges what comes in: whether it is tape signal, and how loud.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "DeckFakes.h"
#include "TapeSignalWatch.h"

namespace {

constexpr std::int32_t kRate = 44100;

// The level is that of the peak, measured against 32767: -20 gives an amplitude of about 3277, and
// -6.0206 gives half of full scale.
std::vector<std::int16_t> Tone(double hz, double dbfs, double seconds) {
  std::vector<std::int16_t> samples(static_cast<std::size_t>(seconds * kRate));
  const double amplitude = 32767 * std::pow(10.0, dbfs / 20);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    samples[i] =
        static_cast<std::int16_t>(std::lround(amplitude * std::sin(2 * M_PI * hz * i / kRate)));
  }
  return samples;
}

// Here the level sets the standard deviation, so single samples go well above it: -50 gives about
// 104. The fixed seed makes the noise the same on each run.
std::vector<std::int16_t> Hiss(double dbfs, double seconds) {
  std::mt19937 random(3);
  std::normal_distribution<double> noise(0, 32767 * std::pow(10.0, dbfs / 20));
  std::vector<std::int16_t> samples(static_cast<std::size_t>(seconds * kRate));
  for (auto& s : samples)
    s = static_cast<std::int16_t>(std::clamp(noise(random), -32768.0, 32767.0));
  return samples;
}

TEST(TapeSignalWatch, TellsTheTapesTonesFromHissHumAndOtherSound) {
  struct Case {
    const char* what;
    std::vector<std::int16_t> samples;
    bool signal;
  };
  const std::vector<Case> cases = {
      {"the tape itself", deck_testing::Signal(deck_testing::MakeTape("W", {50}), kRate), true},
      {"the long tone, quiet", Tone(1575, -30, 1), true},
      {"the short tone, 20% fast", Tone(3150 * 1.2, -10, 1), true},
      {"hiss under the floor", Hiss(-50, 1), false},
      {"mains hum, loud", Tone(50, -3, 1), false},
      {"a high whistle", Tone(12000, -10, 1), false},
      {"silence", std::vector<std::int16_t>(kRate, 0), false},
  };
  for (const Case& c : cases) {
    // A new watch for each case, so that a signal seen in one cannot count for the next.
    deck::TapeSignalWatch watch(kRate, 1);
    watch.Feed(c.samples);
    EXPECT_EQ(watch.SignalSeen(), c.signal) << c.what;
  }
}

TEST(TapeSignalWatch, EndsWhereTheSignalEndsOnEitherChannelAndMeasuresPeaks) {
  // Left silent, right carrying a second of tone; then a second of silence on both.
  const std::vector<std::int16_t> tone = Tone(2000, -6.0206, 1);
  std::vector<std::int16_t> stereo;
  for (const std::int16_t s : tone) stereo.insert(stereo.end(), {0, s});
  // Two channels, so 2 * kRate samples are one second.
  stereo.resize(stereo.size() + 2 * kRate, 0);
  deck::TapeSignalWatch watch(kRate, 2);
  // Fed in odd pieces, as a device gives them.
  for (std::size_t at = 0; at < stereo.size(); at += 2 * 777) {
    // Pieces of 777 frames, always whole ones, so left and right never change places. The last
    // piece is shorter, 399 frames.
    watch.Feed(std::span<const std::int16_t>(stereo).subspan(
        at, std::min<std::size_t>(2 * 777, stereo.size() - at)));
  }
  EXPECT_EQ(watch.Frames(), stereo.size() / 2);
  ASSERT_TRUE(watch.SignalSeen());
  // The end is counted in frames from the start: 44100, give or take 2205, which is 50 ms.
  EXPECT_NEAR(double(watch.SignalEnd()), double(kRate), kRate * 0.05);
  const std::vector<double> peaks = watch.TakePeaksDbfs();
  ASSERT_EQ(peaks.size(), 2u);
  EXPECT_EQ(peaks[0], deck::kSilentDbfs);
  EXPECT_NEAR(peaks[1], -6.02, 0.01);
  // Taken, they start again.
  EXPECT_EQ(watch.TakePeaksDbfs()[1], deck::kSilentDbfs);
}

}  // namespace

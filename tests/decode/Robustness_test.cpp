// The decoder on degraded renderings of one tape: each case is a way real recordings go wrong,
// and the tape must come back whole with every block good, the report saying what it saw.
#include "RecordingDecoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "Recordings.h"

namespace {

using namespace recordings;
using decode::BlockStatus;
using decode::ChannelKind;
using decode::Polarity;

struct Case {
  std::string name;
  int rate = 44100;
  // The mono rendering in, the recording's interleaved frames out.
  std::function<Samples(Samples)> degrade;
  int channels = 1;
  // The polarity the report must give; nothing where both readings are right.
  std::optional<Polarity> polarity = Polarity::Normal;
  double speedPercent = 100;  // the speed the report must give
  double speedTolerance = 2;
  int renderRate = 0;  // the rate the tape is rendered at, when not rate
};

void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

Samples Same(Samples x) {
  return x;
}

// A quarter second at -20 dB, entered and left between two samples, inside the long block.
std::function<Samples(Samples)> SuddenDip(int rate) {
  return [rate](Samples x) {
    for (std::size_t i = std::size_t(1.0 * rate); i < std::size_t(1.25 * rate) && i < x.size(); ++i)
      x[i] *= 0.1f;
    return x;
  };
}

// The level jumps down and up by 12 dB every 0.11 s, between two samples.
std::function<Samples(Samples)> SuddenSteps(int rate) {
  return [rate](Samples x) {
    const std::size_t span = std::size_t(0.11 * rate);
    for (std::size_t i = 0; i < x.size(); ++i) {
      if ((i / span) % 2) x[i] *= 0.25f;
    }
    return x;
  };
}

// A telephone's band, 300 to 3400 Hz, each edge two poles steep.
Samples TelephoneBand(Samples x, int rate) {
  for (int pass = 0; pass < 2; ++pass) {
    HighPass(x, rate, 300);
    LowPass(x, rate, 3400);
  }
  return x;
}

// Tape driven into saturation: every peak rounded off, a loud one flattened.
Samples Saturated(Samples x, double drive) {
  for (float& v : x) v = static_cast<float>(std::tanh(drive * v) / std::tanh(drive));
  return x;
}

// A head turned from the tracks' line: the second track late by seconds and duller.
Samples Late(Samples x, int rate, double seconds) {
  Samples y(std::size_t(std::lround(seconds * rate)), 0.0f);
  y.insert(y.end(), x.begin(), x.end() - long(y.size()));
  LowPass(y, rate, 3000);
  return y;
}

const Case kCases[] = {
    // Through the band, then sampled at a telephone's rate.
    {"telephone_band_at_8000", 8000,
     [](Samples x) { return Speed(TelephoneBand(x, 44100), 44100.0 / 8000); }, 1, Polarity::Normal,
     100, 2, 44100},
    {"telephone_band_at_44100", 44100, [](Samples x) { return TelephoneBand(x, 44100); }},
    {"tape_saturation", 44100, [](Samples x) { return Saturated(x, 4); }},
    {"tape_saturation_with_noise", 22050,
     [](Samples x) {
       x = Saturated(x, 4);
       AddNoise(x, 16);
       return x;
     }},
    // Both tracks recorded: the decoder reads one, or both together.
    {"azimuth_error_between_the_tracks", 44100,
     [](Samples x) { return Stereo(x, Late(x, 44100, 0.0002)); }, 2, std::nullopt},
    // The tracks mixed by a mono deck: their sum has a notch, at 2.5 kHz here.
    {"azimuth_error_mixed_to_mono", 44100,
     [](Samples x) {
       const Samples late = Late(x, 44100, 0.0002);
       for (std::size_t i = 0; i < x.size(); ++i) x[i] = 0.5f * (x[i] + late[i]);
       return x;
     },
     1, std::nullopt},
    {"sudden_dip_20_db_at_11025", 11025, SuddenDip(11025)},
    {"sudden_dip_20_db_at_22050", 22050, SuddenDip(22050)},
    {"sudden_dip_20_db_at_44100", 44100, SuddenDip(44100)},
    {"sudden_steps_12_db_at_22050", 22050, SuddenSteps(22050)},
    {"sudden_steps_12_db_at_44100", 44100, SuddenSteps(44100)},
    {"rate_16000", 16000, Same},
    {"rate_32000", 32000, Same},
    {"rate_48000", 48000, Same},
    {"rate_88200", 88200, Same},
    {"rate_96000", 96000, Same},
    {"rate_192000", 192000, Same},
    {"rate_384000", 384000, Same},
    {"resampled_44100_to_48000", 48000, [](Samples x) { return Speed(x, 44100.0 / 48000); }, 1,
     Polarity::Normal, 100, 2, 44100},
    {"resampled_48000_to_22050", 22050, [](Samples x) { return Speed(x, 48000.0 / 22050); }, 1,
     Polarity::Normal, 100, 2, 48000},
    {"speed_0_6", 44100, [](Samples x) { return Speed(x, 0.6); }, 1, Polarity::Normal, 60},
    {"speed_1_3", 44100, [](Samples x) { return Speed(x, 1.3); }, 1, Polarity::Normal, 130},
    {"speed_0_6_at_22050", 22050, [](Samples x) { return Speed(x, 0.6); }, 1, Polarity::Normal, 60},
    // Over one block the mean speed is off by up to half the wow.
    {"wow_8_percent_0_5_hz", 44100, [](Samples x) { return Wobble(x, 44100, 0.08, 0.5); }, 1,
     Polarity::Normal, 100, 4.5},
    {"flutter_4_percent_12_hz", 44100, [](Samples x) { return Wobble(x, 44100, 0.04, 12); }},
    {"noise_20_db", 44100,
     [](Samples x) {
       AddNoise(x, 20);
       return x;
     }},
    {"noise_10_db", 44100,
     [](Samples x) {
       AddNoise(x, 10);
       return x;
     }},
    {"noise_10_db_at_22050", 22050,
     [](Samples x) {
       AddNoise(x, 10);
       return x;
     }},
    {"hum_50_hz", 44100,
     [](Samples x) {
       Scale(x, 0.5);
       AddHum(x, 44100, 0.45, 50);
       return x;
     }},
    {"hum_60_hz_harmonics", 48000,
     [](Samples x) {
       Scale(x, 0.3);
       AddHum(x, 48000, 0.3, 60);
       AddHum(x, 48000, 0.1, 180);
       return x;
     }},
    {"dc_1_5_times_amplitude", 44100,
     [](Samples x) {
       Scale(x, 0.4);
       for (float& v : x) v += 0.6f;
       return x;
     }},
    {"level_minus_40_dbfs", 44100,
     [](Samples x) {
       Scale(x, 0.01);
       return x;
     }},
    {"dips_of_20_db", 44100,
     [](Samples x) {
       // 30 ms dips every 200 ms, reached and left in 2 ms.
       for (std::size_t i = 0; i < x.size(); ++i) {
         const double t = double(i % 8820) / 44100;
         const double depth = std::clamp(std::min(t, 0.034 - t) / 0.002, 0.0, 1.0);
         x[i] = static_cast<float>(x[i] * (1 - 0.9 * depth));
       }
       return x;
     }},
    {"steps_of_12_db", 44100,
     [](Samples x) {
       for (std::size_t i = 0; i < x.size(); ++i) {
         if ((i / 5000) % 2) x[i] *= 0.25f;
       }
       return x;
     }},
    {"band_limited_3_khz", 44100,
     [](Samples x) {
       LowPass(x, 44100, 3000);
       return x;
     }},
    {"ac_coupled_and_band_limited", 44100,
     [](Samples x) {
       HighPass(x, 44100, 300);
       LowPass(x, 44100, 4000);
       return x;
     }},
    // A head's rising response, which leads the long tone's phase more than the short one's.
    {"head_response_at_2500_hz", 44100,
     [](Samples x) {
       HighPass(x, 44100, 2500);
       return x;
     },
     1, std::nullopt},
    {"head_response_at_2500_hz_with_noise", 44100,
     [](Samples x) {
       HighPass(x, 44100, 2500);
       AddNoise(x, 12);
       return x;
     },
     1, std::nullopt},
    {"head_response_at_3000_hz_with_noise", 44100,
     [](Samples x) {
       HighPass(x, 44100, 3000);
       AddNoise(x, 20);
       return x;
     },
     1, std::nullopt},
    {"band_limited_at_11025", 11025,
     [](Samples x) {
       LowPass(x, 11025, 3000);
       return x;
     }},
    {"inverted", 44100,
     [](Samples x) {
       Scale(x, -1);
       return x;
     },
     1, Polarity::Inverted},
    {"stereo_anti_phase", 44100,
     [](Samples x) {
       Samples minus = x;
       Scale(minus, -1);
       return Stereo(x, minus);
     },
     2, std::nullopt},
    {"stereo_one_dead_channel", 44100, [](Samples x) { return Stereo(Samples(x.size()), x); }, 2},
    {"stereo_one_channel_in_noise", 44100,
     [](Samples x) {
       Samples noise = x;
       AddNoise(noise, -6);
       return Stereo(x, noise);
     },
     2},
    {"stereo_inverted_in_noise", 48000,
     [](Samples x) {
       Scale(x, -0.5);
       Samples noisy = x;
       AddNoise(noisy, 3, 9);
       return Stereo(noisy, x);
     },
     2, Polarity::Inverted},
};

class Degraded : public ::testing::TestWithParam<Case> {};

TEST_P(Degraded, EveryBlockGood) {
  const Case& c = GetParam();
  const Bytes tape = StandardTape();
  const Samples recording = c.degrade(Synthesise(tape, c.renderRate ? c.renderRate : c.rate));
  const auto blocks = Decode(recording, Options(c.rate, c.channels));
  ASSERT_EQ(blocks.size(), 4u);
  EXPECT_EQ(TapeOf(blocks), tape);
  for (const auto& b : blocks) {
    SCOPED_TRACE(b.index);
    EXPECT_EQ(b.status, BlockStatus::Good);
    if (c.polarity) {
      EXPECT_EQ(b.polarity, *c.polarity);
    }
    EXPECT_NEAR(b.speedPercent, c.speedPercent, c.speedTolerance);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, Degraded, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return info.param.name; });

// Where a sudden drop falls within a cycle decides whether the trigger's middle is caught on
// the wrong side of the weaker signal: a dip must come through wherever it begins.
TEST(SuddenDips, ComeThroughWhereverTheyFall) {
  const Bytes tape = StandardTape();
  for (const int rate : {44100, 48000}) {
    const Samples clean = Synthesise(tape, rate);
    for (int k = 0; k < 24; ++k) {
      const auto from = static_cast<std::size_t>(0.9 * rate + k * 0.0091 * rate) + k;
      SCOPED_TRACE(testing::Message() << rate << " Hz, dip at " << from);
      Samples x = clean;
      for (std::size_t i = from; i < from + std::size_t(0.25 * rate); ++i) x[i] *= 0.1f;
      const auto blocks = Decode(x, Options(rate));
      EXPECT_EQ(TapeOf(blocks), tape);
      for (const auto& b : blocks) EXPECT_EQ(b.status, BlockStatus::Good) << b.index;
    }
  }
}

}  // namespace

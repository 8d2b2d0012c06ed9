// A head whose all-pass sections sit near the long tone delays it against the short one by a
// few short periods, so that no stream can tell the first frames: the leaders are found, but no
// block. Read again through phase compensators, every block reads good, whether the sections
// are near 1.3 kHz or between the tones; and what music and noise give stays nothing.
#include "readings/CompensatedReading.h"

#include <gtest/gtest.h>

#include "Recordings.h"

namespace {

using namespace recordings;

struct Head {
  const char* name;
  double hz1, q1, hz2, q2;
  int rate;
};

TEST(CompensatedReading, ReadsTheBlocksThroughAllPassSectionsNearTheLongTone) {
  const Bytes tape = MakeTape({120, 30});
  for (const Head h : {Head{"two near 1.3 kHz", 1226, 1.15, 1344, 1.19, 44100},
                       Head{"1.66 and 1.89 kHz", 1656, 1.08, 1885, 1.0, 48000},
                       Head{"two near 1.3 kHz, at 22050", 1326, 1.02, 1574, 1.0, 22050}}) {
    SCOPED_TRACE(h.name);
    Samples x = Synthesise(tape, h.rate);
    AllPass(x, h.rate, h.hz1, h.q1);
    AllPass(x, h.rate, h.hz2, h.q2);
    LowPass(x, h.rate, 4000);
    AddNoise(x, 20);
    const auto blocks = Decode(x, Options(h.rate));
    ASSERT_EQ(blocks.size(), 3u);
    for (const auto& b : blocks) EXPECT_EQ(b.status, decode::BlockStatus::Good);
    EXPECT_EQ(TapeOf(blocks), tape);
  }
}

}  // namespace

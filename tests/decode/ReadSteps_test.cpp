// Each block the decoder reports says which step read it: a clean tape is read by the streams'
// first reading (the stream followed alone, after the first block); one under loud hum and hiss
// by a treble-tilted stream; a block the streams read
// only bad is read good again by one of the read-again steps; a block behind a head that blurs
// every change of tone, whose leader alone the streams heard, by the missed leader's reading.
#include <gtest/gtest.h>

#include <algorithm>

#include "Recordings.h"
#include "settle/BlockSettler.h"

namespace {

using namespace recordings;
using decode::ReadStep;

constexpr int kRate = 44100;

TEST(ReadSteps, EachBlockSaysWhichStepReadIt) {
  const Bytes tape = MakeTape({120});
  const auto readAgain = [](ReadStep step) {
    return std::find(decode::kReadAgainSteps.begin(), decode::kReadAgainSteps.end(), step) !=
           decode::kReadAgainSteps.end();
  };
  struct Case {
    const char* name;
    void (*degrade)(Samples&);
    bool (*expected)(ReadStep);  // of the data block
  };
  const auto firstReading = [](ReadStep s) {
    return s == ReadStep::First || s == ReadStep::Followed;
  };
  for (const Case c : {Case{"clean", [](Samples&) {}, +firstReading},
                       Case{"loud hum and hiss: a tilted stream",
                            [](Samples& x) {
                              LowPass(x, kRate, 3500);
                              AddHum(x, kRate, 0.5, 50);
                              AddNoise(x, 5, 9);
                            },
                            [](ReadStep s) { return s == ReadStep::Tilted; }},
                       Case{"phase turned between the tones, and hiss",
                            [](Samples& x) {
                              AllPass(x, kRate, 1656, 1.08);
                              AllPass(x, kRate, 1885, 1.0);
                              LowPass(x, kRate, 3500);
                              AddNoise(x, 11);
                            },
                            nullptr},
                       Case{"phase blurred at the long tone",
                            [](Samples& x) {
                              AllPass(x, kRate, 1226, 1.15);
                              AllPass(x, kRate, 1344, 1.19);
                              LowPass(x, kRate, 4000);
                              AddNoise(x, 20);
                            },
                            [](ReadStep s) { return s == ReadStep::Leader; }}}) {
    SCOPED_TRACE(c.name);
    Samples x = Synthesise(tape, kRate);
    c.degrade(x);
    const auto blocks = Decode(x, Options(kRate));
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(TapeOf(blocks), tape);
    const ReadStep step = blocks[1].readBy;
    EXPECT_TRUE(c.expected ? c.expected(step) : readAgain(step)) << decode::ReadStepText(step);
  }
}

}  // namespace

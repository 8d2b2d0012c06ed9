// A block read bad through a head that turns the phase between the tones is read good once more
// through the filter fitted to its own bad reading, from the history, over the span of that
// reading; each reading made so is marked as read by that reading's stream; a span the history
// no longer holds reads nothing.
#include "readings/EqualizedReading.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "Recordings.h"
#include "streams/StreamPlans.h"

namespace {

using namespace recordings;
using decode::CandidateBlock;

constexpr int kRate = 44100;

struct Fixture {
  Bytes tape = MakeTape({120});
  Bytes data{tape.begin() + long(tape::BlockSize(tape[1])), tape.end()};
  decode::StreamSetup setup;
  decode::FrameHistory history{1, 0, 4096, false};
  std::vector<CandidateBlock> readings;
  Fixture() {
    decode::DecoderOptions o;
    o.sampleRate = kRate;
    setup = decode::SetupFor(o);
    Samples x = Synthesise(tape, kRate);
    LowPass(x, kRate, 3500);
    AddHum(x, kRate, 0.5, 50);
    AddNoise(x, 5, 9);
    history = decode::FrameHistory(1, x.size() + setup.slice, setup.slice, false);
    for (std::size_t at = 0; at < x.size();) {
      const std::size_t n = std::min(setup.slice - at % setup.slice, x.size() - at);
      std::copy(x.begin() + long(at), x.begin() + long(at + n), history.Stage(n).values);
      history.Publish(n);
      at += n;
    }
    decode::CandidateStream stream(setup, {}, 3, 1, 0, &readings);
    stream.ReadFrom(history, 0);
    stream.Finish(double(x.size()));
  }
  // The data block's reading, bad.
  const CandidateBlock* Bad() const {
    for (const CandidateBlock& r : readings) {
      if (r.kind == decode::ReadingKind::Block && r.block.length == 120 &&
          r.block.status != decode::BlockStatus::Good) {
        return &r;
      }
    }
    return nullptr;
  }
};

TEST(EqualizedReading, ABadReadingReadsGoodThroughTheFilterFittedToIt) {
  const Fixture f;
  const CandidateBlock* bad = f.Bad();
  ASSERT_TRUE(bad);
  const auto again =
      decode::ReadEqualized(f.history, f.setup, *bad, decode::SpanOf(*bad, f.setup.step, kRate));
  const bool good = std::any_of(again.begin(), again.end(), [&](const CandidateBlock& r) {
    return r.block.status == decode::BlockStatus::Good && r.block.bytes == f.data;
  });
  EXPECT_TRUE(good);
  for (const CandidateBlock& r : again) EXPECT_EQ(r.stream, 3u);
}

TEST(EqualizedReading, NothingFromASpanThatHoldsNoFrames) {
  const Fixture f;
  const CandidateBlock* bad = f.Bad();
  ASSERT_TRUE(bad);
  EXPECT_TRUE(decode::ReadEqualized(f.history, f.setup, *bad, {1000, 1000}).empty());
}

}  // namespace

// The filter fitted to a block: through a head whose all-pass sections turn the phase between
// the two tones, the stream read by its edges loses the block; filtered by the taps fitted to the
// frames of the block as recorded, it reads good. Too few frames fit nothing.
#include "readings/Equalizer.h"

#include <gtest/gtest.h>

#include "Recordings.h"
#include "streams/CandidateStream.h"

namespace {

using namespace recordings;
using decode::CandidateBlock;
using decode::Equalizer;
using decode::StreamStretch;

constexpr int kRate = 44100;

std::vector<CandidateBlock> Read(std::span<const float> x) {
  decode::StreamSetup setup;
  setup.sampleRate = kRate;
  std::vector<CandidateBlock> out;
  decode::CandidateStream stream(setup, {}, 0, 1, 0, &out);
  stream.Read(x.data(), nullptr, x.size());
  stream.Finish(double(x.size()));
  return out;
}

// The good readings of the block whose bytes are given.
std::size_t GoodReadings(const std::vector<CandidateBlock>& readings, const Bytes& block) {
  std::size_t good = 0;
  for (const CandidateBlock& r : readings) {
    good += r.block.status == decode::BlockStatus::Good && r.block.bytes == block;
  }
  return good;
}

struct Fixture {
  Bytes tape = MakeTape({120});
  Bytes data;  // the data block
  Samples clean;
  Samples distorted;
  CandidateBlock timed;  // the data block as read from the clean recording
  Fixture() {
    data.assign(tape.begin() + long(tape::BlockSize(tape[1])), tape.end());
    clean = Synthesise(tape, kRate);
    distorted = clean;
    AllPass(distorted, kRate, 1656, 1.08);
    AllPass(distorted, kRate, 1885, 1.0);
    LowPass(distorted, kRate, 3500);
    AddNoise(distorted, 11);
    for (CandidateBlock& r : Read(clean)) {
      if (r.block.bytes == data && r.block.polarity == decode::Polarity::Normal) timed = r;
    }
  }
};

TEST(Equalizer, UndoesAHeadThatTurnsThePhaseBetweenTheTones) {
  const Fixture f;
  ASSERT_GE(f.timed.frames.size(), f.data.size() - 1);
  // Read by its edges, the distorted recording loses the block.
  EXPECT_EQ(GoodReadings(Read(f.distorted), f.data), 0u);
  const StreamStretch stretch{f.distorted, 0, 1, kRate};
  const std::optional<Equalizer> equalizer =
      Equalizer::Fit(stretch, f.timed.frames, f.timed.block.polarity);
  ASSERT_TRUE(equalizer);
  Samples filtered(f.distorted.size());
  equalizer->Apply(f.distorted, filtered);
  EXPECT_GE(GoodReadings(Read(filtered), f.data), 1u);
}

TEST(Equalizer, FitsNothingWithoutEnoughFramesInTheStretch) {
  const Fixture f;
  const StreamStretch whole{f.distorted, 0, 1, kRate};
  // Too few frames.
  std::vector<decode::FrameTiming> few(f.timed.frames.begin(),
                                       f.timed.frames.begin() + Equalizer::kMinFrames - 1);
  EXPECT_FALSE(Equalizer::Fit(whole, few, f.timed.block.polarity));
  // Frames enough, but the stretch ends before them.
  const auto before = static_cast<std::size_t>(f.timed.frames.front().start) - 1;
  const StreamStretch early{std::span(f.distorted).first(before), 0, 1, kRate};
  EXPECT_FALSE(Equalizer::Fit(early, f.timed.frames, f.timed.block.polarity));
  // A silent stream gives nothing to fit.
  const Samples silence(f.distorted.size(), 0.0f);
  EXPECT_FALSE(
      Equalizer::Fit(StreamStretch{silence, 0, 1, kRate}, f.timed.frames, f.timed.block.polarity));
}

// The whole decoder reads the block through the same head and hiss, fitting the filter to its
// own bad readings: without it, no stream reads the block good.
TEST(Equalizer, TheDecoderReadsTheBlockAgainThroughTheFittedFilter) {
  const Fixture f;
  const auto blocks = Decode(f.distorted, Options(kRate));
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[1].status, decode::BlockStatus::Good);
  EXPECT_EQ(blocks[1].bytes, f.data);
}

}  // namespace

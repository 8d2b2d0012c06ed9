// One candidate stream alone: conditioned, its edges found and read for blocks, at the full
// rate, folded to a quarter of it and upsampled below 30 kHz; the candidates are the same
// whether its frames come whole, in chunks or one at a time.
#include "streams/CandidateStream.h"

#include <gtest/gtest.h>

#include "Recordings.h"

namespace {

using namespace recordings;
using decode::CandidateBlock;
using decode::CandidateStream;

std::vector<CandidateBlock> Read(const Samples& x, int rate, int fold, std::size_t chunk) {
  decode::StreamSetup setup;
  setup.sampleRate = rate;
  std::vector<CandidateBlock> out;
  CandidateStream stream(setup, {}, 0, fold, 0, &out);
  for (std::size_t at = 0; at < x.size(); at += chunk) {
    stream.Read(x.data() + at, nullptr, std::min(chunk, x.size() - at));
  }
  stream.Finish(double(x.size()));
  return out;
}

// The same blocks, read from the same samples, as sure of every bit.
void ExpectSameReadings(const std::vector<CandidateBlock>& got,
                        const std::vector<CandidateBlock>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].block.bytes, want[i].block.bytes) << i;
    EXPECT_EQ(got[i].block.status, want[i].block.status) << i;
    EXPECT_EQ(got[i].block.startSample, want[i].block.startSample) << i;
    EXPECT_EQ(got[i].block.endSample, want[i].block.endSample) << i;
    EXPECT_EQ(got[i].confidence, want[i].confidence) << i;
  }
}

TEST(CandidateStream, ReadsTheSameWhateverTheFramesComeIn) {
  const Bytes tape = MakeTape({100, 7});
  struct Case {
    const char* name;
    int rate;
    int fold;
  };
  for (const Case c :
       {Case{"full rate", 44100, 1}, Case{"folded", 44100, 4}, Case{"upsampled", 22050, 1}}) {
    SCOPED_TRACE(c.name);
    Samples x = Synthesise(tape, c.rate);
    AddNoise(x, 25);
    const auto whole = Read(x, c.rate, c.fold, x.size());
    // Both polarities read each block; the tape is there in those read good.
    std::vector<decode::DecodedBlock> good;
    for (const auto& r : whole) {
      if (r.block.Ok() && r.block.polarity == decode::Polarity::Normal) good.push_back(r.block);
    }
    EXPECT_EQ(TapeOf(good), tape);
    for (const auto& r : whole) EXPECT_EQ(r.quick, c.fold > 1);
    for (const std::size_t chunk : {1, 3, 4096, 5000}) {
      SCOPED_TRACE(chunk);
      const auto cut = Read(x, c.rate, c.fold, chunk);
      ExpectSameReadings(cut, whole);
    }
  }
}

// One channel of stereo frames, the other holding something else: the stream reads the same
// samples as from that channel alone, whichever side it is on, at the full rate and folded,
// whatever the chunks.
TEST(CandidateStream, AChannelOfStereoFramesReadsAsItDoesAlone) {
  const Bytes tape = MakeTape({100, 7});
  Samples x = Synthesise(tape, 44100);
  AddNoise(x, 25);
  Samples other = x;
  AddNoise(other, 6, 9);
  for (const int fold : {1, 4}) {
    SCOPED_TRACE(fold);
    const auto alone = Read(x, 44100, fold, x.size());
    ASSERT_FALSE(alone.empty());
    for (const int index : {0, 1}) {
      SCOPED_TRACE(index);
      const Samples frames = index == 0 ? Stereo(x, other) : Stereo(other, x);
      for (const std::size_t chunk : {std::size_t(3), std::size_t(4096), x.size()}) {
        SCOPED_TRACE(chunk);
        decode::StreamSetup setup;
        setup.sampleRate = 44100;
        setup.width = 2;
        std::vector<CandidateBlock> out;
        CandidateStream stream(setup, {decode::ChannelKind::Single, index}, 0, fold, 0, &out);
        for (std::size_t at = 0; at < x.size(); at += chunk) {
          stream.Read(frames.data() + 2 * at, nullptr, std::min(chunk, x.size() - at));
        }
        stream.Finish(double(x.size()));
        ExpectSameReadings(out, alone);
      }
    }
  }
}

}  // namespace

// One candidate stream alone: conditioned, its edges found and read for blocks, at the full
// rate, folded to a quarter of it and upsampled below 30 kHz; the candidates are the same
// whether its frames come whole, in chunks or one at a time.
#include "CandidateStream.h"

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
      ASSERT_EQ(cut.size(), whole.size());
      for (std::size_t i = 0; i < cut.size(); ++i) {
        EXPECT_EQ(cut[i].block.bytes, whole[i].block.bytes) << i;
        EXPECT_EQ(cut[i].block.status, whole[i].block.status) << i;
        EXPECT_EQ(cut[i].block.startSample, whole[i].block.startSample) << i;
        EXPECT_EQ(cut[i].block.endSample, whole[i].block.endSample) << i;
        EXPECT_EQ(cut[i].confidence, whole[i].confidence) << i;
      }
    }
  }
}

}  // namespace

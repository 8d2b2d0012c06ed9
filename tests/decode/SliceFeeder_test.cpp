// The feeder hands its reader the same frames, the same decisions and the same parting however
// the input is cut (whole, in chunks, a value at a time) and wherever the edges are found: every
// slice ends at a multiple of the slice length, its frames tamed into the history, and frames
// cut by the end wait for the next values.
#include "feed/SliceFeeder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using decode::SliceWorker;
using decode::TamedSlice;

constexpr std::size_t kSlice = 256;

// Writes down everything it is handed, in order.
class Recorder final : public decode::SliceReader {
 public:
  explicit Recorder(bool twins) : twins_(twins) {}
  bool ChannelsOne() const override { return twins_; }
  void FindEdges(const TamedSlice& slice, const std::atomic<bool>&) override {
    ahead_.push_back(slice.at);
  }
  void Ready(const TamedSlice& slice) override {
    ready_ = slice;
    // A slice begins where the last one read ended.
    EXPECT_EQ(slice.at * 2, values.size());
  }
  void ReadReady() override { Take(ready_.values, ready_.m); }
  void Read(const float* values, const float*, std::size_t n) override { Take(values, n); }
  void Part(std::uint64_t at) override {
    log += "part " + std::to_string(at) + " after " + std::to_string(values.size() / 2) + "\n";
    twins_ = false;
  }
  void Decide() override { log += "decide at " + std::to_string(values.size() / 2) + "\n"; }

  std::string log;
  std::vector<float> values;  // every value read, in order
  std::vector<std::uint64_t> ahead_;

 private:
  void Take(const float* v, std::size_t n) { values.insert(values.end(), v, v + n * 2); }
  bool twins_;
  TamedSlice ready_;
};

struct Handed {
  std::string log;
  std::vector<float> values;
  std::uint64_t frames = 0;
};

// Two channels, two frames a step; the channels part at frame partAt of the input, if any.
Handed Feed(const std::vector<float>& in, std::size_t chunk, SliceWorker::Where where, bool twins) {
  constexpr std::size_t kWidth = 2;
  constexpr int kStep = 2;
  decode::FrameHistory history(kWidth, 4 * kSlice, kSlice, true);
  Recorder reader(twins);
  decode::SliceFeeder feeder(history, kWidth, kStep, kSlice, where, reader);
  for (std::size_t at = 0; at < in.size(); at += chunk) {
    feeder.Feed(std::span(in).subspan(at, std::min(chunk, in.size() - at)));
  }
  feeder.Finish();
  return {reader.log, reader.values, feeder.Frames()};
}

std::vector<float> Input(std::size_t frames, std::size_t partAt) {
  std::vector<float> in(frames * 2);
  for (std::size_t i = 0; i < frames; ++i) {
    in[2 * i] = std::sin(0.05f * float(i));
    in[2 * i + 1] = in[2 * i] + (i >= partAt ? 0.25f : 0.0f);
  }
  return in;
}

TEST(SliceFeeder, HandsOverTheSameSlicesHoweverTheInputIsCutAndWhereverTheEdgesAreFound) {
  // 5.5 slices of reduced frames and a frame short of a step.
  const std::size_t frames = 11 * kSlice + 1;
  for (const bool twins : {false, true}) {
    SCOPED_TRACE(twins ? "channels one" : "channels apart");
    const std::vector<float> in = Input(frames, twins ? 3 * kSlice * 2 + 101 : 0);
    const Handed whole = Feed(in, in.size(), SliceWorker::Where::OnCaller, twins);
    EXPECT_EQ(whole.frames, frames);
    EXPECT_EQ(whole.values.size(), (frames - 1) / 2 * 2);
    for (const std::size_t chunk : {std::size_t{1}, std::size_t{3}, std::size_t{1000}}) {
      for (const auto where : {SliceWorker::Where::OnCaller, SliceWorker::Where::Alongside}) {
        SCOPED_TRACE(std::to_string(chunk) + " values a chunk");
        const Handed cut = Feed(in, chunk, where, twins);
        EXPECT_EQ(cut.log, whole.log);
        EXPECT_EQ(cut.values, whole.values);
        EXPECT_EQ(cut.frames, whole.frames);
      }
    }
  }
}

TEST(SliceFeeder, DecidesAtEverySliceAndPartsWhereTheChannelsPart) {
  const std::vector<float> in = Input(6 * kSlice, 2 * 306);
  const Handed run = Feed(in, in.size(), SliceWorker::Where::OnCaller, true);
  // Three slices of reduced frames, the parting in the second, 50 reduced frames into it.
  const std::string expected = "decide at 256\npart 306 after 306\ndecide at 512\ndecide at 768\n";
  EXPECT_EQ(run.log, expected);
  // Each reduced frame is its step's average.
  ASSERT_EQ(run.values.size(), 3 * kSlice * 2);
  EXPECT_FLOAT_EQ(run.values[2], (in[4] + in[6]) / 2);
}

}  // namespace

#include "readings/EqualizedReading.h"

#include <algorithm>

#include "readings/BlockVote.h"
#include "readings/Equalizer.h"
#include "readings/HistoryStream.h"

namespace decode {

namespace {

// DC, hum and its harmonics out before the fit: a filter of a millisecond or two cannot take
// out a tone of 50 Hz, and would spend its taps trying.
constexpr Band kBeforeFit{400, 4, 8000, 2};
// What the filtered stream is read in: the fit has already weighed the hiss against the tones,
// so the band only keeps out what lies far from both.
constexpr Band kAfterFit{300, 2, 6000, 2};
// Fits after the first, each to the best reading the last one gave, while it read more frames.
constexpr int kMaxRefits = 2;

bool Ahead(const CandidateBlock& a, const CandidateBlock& b) {
  const auto rank = [](const CandidateBlock& c) {
    return c.block.status == BlockStatus::Good ? 1 : 0;
  };
  if (rank(a) != rank(b)) return rank(a) > rank(b);
  return a.frames.size() > b.frames.size();
}

}  // namespace

std::vector<CandidateBlock> ReadEqualized(const FrameHistory& history, const StreamSetup& setup,
                                          const CandidateBlock& best, const ReadAgainSpan& span) {
  const std::uint64_t from = std::max(span.from, history.Begin());
  const std::uint64_t to = std::min(span.to, history.End());
  if (to <= from) return {};
  return ReadEqualized(StreamFromHistory(history, setup.width, best.block.channel, from, to), from,
                       setup, best);
}

std::vector<CandidateBlock> ReadEqualized(std::vector<float> stream, std::uint64_t from,
                                          const StreamSetup& setup, const CandidateBlock& best) {
  std::vector<CandidateBlock> readings;
  const std::uint64_t to = from + stream.size();
  Conditioner(setup.sampleRate / setup.step, kBeforeFit).Process(stream.data(), stream.size());
  const StreamStretch stretch{stream, from, setup.step, setup.sampleRate};

  CandidateBlock guide = best;
  std::vector<float> filtered(stream.size());
  for (int pass = 0; pass <= kMaxRefits; ++pass) {
    const std::optional<Equalizer> equalizer =
        Equalizer::Fit(stretch, guide.frames, guide.block.polarity);
    if (!equalizer) break;
    equalizer->Apply(stream, filtered);
    StreamSetup single = setup;
    single.width = 1;
    single.band = kAfterFit;
    single.narrow = true;
    std::vector<CandidateBlock> found;
    CandidateStream reader(single, ChannelUsed{}, best.stream, 1, from, &found);
    reader.Read(filtered.data(), nullptr, filtered.size());
    reader.Finish(double(to * std::uint64_t(setup.step)));
    const std::size_t before = readings.size();
    for (CandidateBlock& c : found) {
      if (c.kind == ReadingKind::Block && c.leaderStart <= best.dataStart &&
          best.leaderStart <= c.dataStart) {
        c.block.channel = best.block.channel;
        readings.push_back(std::move(c));
      }
    }
    if (readings.size() == before) break;
    const auto top = std::min_element(readings.begin() + long(before), readings.end(), Ahead);
    if (top->block.status == BlockStatus::Good || !Ahead(*top, guide)) break;
    guide = *top;
  }
  return readings;
}

}  // namespace decode

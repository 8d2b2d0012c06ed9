#include "readings/CompensatedReading.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

#include "readings/HistoryStream.h"

namespace decode {

namespace {

struct Compensator {
  double hz = 0;
  double q = 0;
  int sections = 1;
};

// Between them they cover all-pass sections of a tired head from about 1 to 2 kHz, one or two:
// a compensator need not match the head's section closely, as the filter fitted afterwards to
// what it reads takes out the rest.
constexpr Compensator kCompensators[] = {{1300, 1, 2}, {1600, 1, 1}, {1100, 1, 1}};

// A second-order all-pass section at hz of quality q, run from the last sample to the first.
void AllPassBackwards(std::vector<float>& x, double rate, double hz, double q) {
  const double w = 2 * std::numbers::pi * hz / rate;
  const double alpha = std::sin(w) / (2 * q);
  const double a0 = 1 + alpha, a1 = -2 * std::cos(w), a2 = 1 - alpha;
  double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  for (std::size_t i = x.size(); i-- > 0;) {
    const double v = x[i];
    const double y = (a2 * v + a1 * x1 + a0 * x2 - a1 * y1 - a2 * y2) / a0;
    x2 = x1, x1 = v, y2 = y1, y1 = y;
    x[i] = static_cast<float>(y);
  }
}

}  // namespace

CompensatedReadings ReadCompensated(const FrameHistory& history, const StreamSetup& setup,
                                    const CandidateBlock& leader, const ReadAgainSpan& span,
                                    std::span<const Band> bands, float clearest) {
  const std::uint64_t from = std::max(span.from, history.Begin());
  const std::uint64_t to = std::min(span.to, history.End());
  if (to <= from) return {};
  const std::vector<float> stream =
      StreamFromHistory(history, setup.width, leader.block.channel, from, to);
  const double rate = setup.sampleRate / setup.step;
  StreamSetup single = setup;
  single.width = 1;
  // Good readings seen so far: a reading that barely told a cycle stands if another, through
  // another compensator or band, read the very same bytes.
  std::vector<std::vector<std::uint8_t>> seen;
  const auto isGood = [&](const CandidateBlock& r) {
    if (r.block.status != BlockStatus::Good) return false;
    if (r.block.minConfidence >= clearest) return true;
    return std::count(seen.begin(), seen.end(), r.block.bytes) >= 2;
  };
  // The readings of the compensated streams, and of the one of them that timed most frames.
  CompensatedReadings result;
  std::vector<CandidateBlock>& readings = result.readings;
  std::optional<CandidateBlock> timed;
  for (const Compensator& c : kCompensators) {
    std::vector<float> compensated = stream;
    for (int s = 0; s < c.sections; ++s) AllPassBackwards(compensated, rate, c.hz, c.q);
    std::vector<CandidateBlock> found;
    for (const Band& band : bands) {
      single.band = band;
      CandidateStream reader(single, ChannelUsed{}, leader.stream, 1, from, &found);
      reader.Read(compensated.data(), nullptr, compensated.size());
      reader.Finish(double(to * std::uint64_t(setup.step)));
    }
    std::erase_if(found, [&](const CandidateBlock& r) {
      return r.kind != ReadingKind::Block || r.leaderStart > leader.dataStart ||
             leader.leaderStart > r.dataStart;
    });
    for (const CandidateBlock& r : found) {
      if (r.block.status == BlockStatus::Truncated) {
        result.cutAt = std::max(result.cutAt.value_or(0), double(r.block.endSample));
      }
    }
    const auto most = std::max_element(
        found.begin(), found.end(),
        [](const auto& a, const auto& b) { return a.frames.size() < b.frames.size(); });
    if (most != found.end() && !std::any_of(found.begin(), found.end(), isGood)) {
      // Read once more through a filter fitted to it, from the compensated stream.
      for (CandidateBlock& r : ReadEqualized(std::move(compensated), from, setup, *most)) {
        found.push_back(std::move(r));
      }
    }
    for (const CandidateBlock& r : found) {
      if (r.block.status == BlockStatus::Good) seen.push_back(r.block.bytes);
    }
    for (CandidateBlock& r : found) {
      if (!timed || r.frames.size() > timed->frames.size()) timed = r;
      r.block.channel = leader.block.channel;
      r.narrow = true;
      if (isGood(r)) readings.push_back(std::move(r));
    }
    if (!readings.empty()) return result;
  }
  // Only a good reading of a compensated stream joins: their phase is not the recording's,
  // and one that went wrong in places would stand, with bytes it made up, where the streams
  // that read the recording as it is left them unknown. The frames one timed still fit a
  // filter to the recording as it is.
  if (!timed) return result;
  timed->block.channel = leader.block.channel;
  readings = ReadEqualized(history, setup, *timed, {from, to});
  for (CandidateBlock& r : readings) {
    if (r.block.status == BlockStatus::Good && !isGood(r)) r.block.status = BlockStatus::Bad;
  }
  return result;
}

}  // namespace decode

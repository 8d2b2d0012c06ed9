/*
 * Builds a temporary stream with the common setup narrowed, feeds it the stored frames from just
 * before the earliest leader to the end of the history, and keeps only the blocks it finds at that
 * leader.
 */
#include "readings/NarrowReading.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "readings/ReadAgainSpan.h"

namespace decode {

namespace {

constexpr Band kNarrowBand{500, 2, 3600, 2};

}  // namespace

void ReadNarrow(const FrameHistory& history, const StreamSetup& common,
                std::vector<CandidateBlock>& readings, const CandidateBlock& best) {
  const double slack = kSameLeaderSeconds * common.sampleRate;
  double leaderStart = readings.front().leaderStart, leaderEnd = readings.front().dataStart;
  // The union of all the leaders, so that a reading which caught its leader late does not make the
  // new stream start late.
  for (const CandidateBlock& c : readings) {
    leaderStart = std::min(leaderStart, c.leaderStart);
    leaderEnd = std::max(leaderEnd, c.dataStart);
  }
  const std::uint64_t step = static_cast<std::uint64_t>(common.step);
  const double from = std::max(0.0, leaderStart - kPrerollSeconds * common.sampleRate);
  const std::uint64_t start = static_cast<std::uint64_t>(from) / step;
  // The history no longer holds the leader.
  if (start < history.Begin()) return;
  StreamSetup setup = common;
  setup.band = kNarrowBand;
  setup.narrow = true;
  setup.readBy = ReadStep::NarrowBand;
  std::vector<CandidateBlock> found;
  // best may refer into readings, so it is used here, before the push_back below can move the
  // elements.
  CandidateStream stream(setup, best.block.channel, best.stream, 1, start, &found);
  stream.ReadFrom(history, start);
  stream.Finish(double(history.End() * step));
  for (CandidateBlock& c : found) {
    // The stream runs on to the history's end and can find later blocks too; only those whose
    // leader overlaps the union, within slack, join.
    if (c.kind == ReadingKind::Block && c.leaderStart <= leaderEnd + slack &&
        leaderStart <= c.dataStart + slack) {
      readings.push_back(std::move(c));
    }
  }
}

}  // namespace decode

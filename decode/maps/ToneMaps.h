// The tone maps of the first two channels, fed from the history as it fills and passing over
// the blocks settled (where a block was read, they have nothing to look for): the stretches of
// byte frames they find go to the unread stretches, which take the blocks from them.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "feed/FrameHistory.h"
#include "maps/ToneMap.h"
#include "maps/UnreadStretches.h"

namespace decode {

class ToneMaps {
 public:
  // Maps the first of channels (at most two) of the history's frames, each width values, at
  // rate reduced frames a second, each step samples of the recording.
  ToneMaps(int channels, std::size_t width, double rate, int step);

  // A block settled over these reduced frames, both included.
  void PassOver(std::uint64_t first, std::uint64_t last);
  // Reads the history up to reduced frame limit, passing over the blocks settled; while the
  // two channels are one so far (twins), the second map is the first's copy.
  void Map(const FrameHistory& history, std::uint64_t limit, bool twins, UnreadStretches& unread);
  // The input ended: every frame the history still holds is mapped.
  void Finish(const FrameHistory& history, bool twins, UnreadStretches& unread);
  // The earliest sample a stretch may still begin at: the maps have read to here, and a
  // stretch they hold open may reach back to where it began.
  double KeepFrom(double than) const;

 private:
  void Take(UnreadStretches& unread);

  std::size_t width_;
  std::uint64_t step_;
  std::vector<ToneMap> maps_;  // one per channel mapped
  // The reduced frame the maps read next, and the settled blocks ahead of it that they pass
  // over, in reduced frames.
  std::uint64_t mapped_ = 0;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> skips_;
};

}  // namespace decode

// Tape signal that no block accounts for: the stretches of frames the tone map found, less the
// blocks the decoder read (each from its leader to its trailing cycle, with a margin), kept
// where at least kShortest seconds are left. Stretches are judged only once no block can still
// come that begins before their end, so memory stays bounded and the result does not depend on
// when the decoder settled its blocks.
#pragma once

#include <cstddef>
#include <vector>

#include "DecodeReport.h"
#include "maps/ToneMap.h"

namespace decode {

class UnreadStretches {
 public:
  static constexpr double kShortest = 0.05;
  // Seconds either side of a block that it accounts for: the edges of its leader and trailing
  // cycle, where the tone map's window reaches past them.
  static constexpr double kBlockMargin = 0.02;

  explicit UnreadStretches(double sampleRate);

  // Tape signal found, in samples of the recording, in any order.
  void Signal(const SignalStretch& stretch);
  // A block read, from where its leader begins to where its last cycle ends.
  void Block(double first, double last);
  // No block can come any more that begins before sample horizon, and no stretch that begins
  // before keepFrom.
  void Settle(double horizon, double keepFrom);
  // Nothing more comes.
  void Finish();

  // Unread stretches judged so far and not yet taken, in order of time.
  std::vector<UnreadStretch> Take();

 private:
  void Judge(const SignalStretch& stretch);

  double rate_;
  std::vector<SignalStretch> signal_;  // not yet judged, in order, none overlapping
  std::vector<SignalStretch> blocks_;  // read, that a stretch not yet judged may overlap
  std::vector<UnreadStretch> unread_;
};

}  // namespace decode

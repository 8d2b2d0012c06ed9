// Where a recording holds the tape's byte frames, told by the timing of its cycles alone, without
// decoding them: between two rising crossings of zero lies a cycle, and in a stretch of frames
// nearly every cycle is as long as the one before, twice as long or half as long, with changes
// of tone every few cycles, at lengths the tape's speed allows. A leader (one tone throughout),
// a note of music, talk, noise and silence do not look so; frames do, even where no block could
// be read from them. The decoder compares the stretches found with the blocks it read, so that
// tape signal no block accounts for is not lost without a word.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace decode {

// Samples of the recording, from first to last.
struct SignalStretch {
  double first = 0;
  double last = 0;
};

class ToneMap {
 public:
  // Fed samples at rate, each standing for scale samples of the recording.
  ToneMap(double rate, double scale);

  // n samples, stride values apart.
  void Feed(const float* values, std::size_t n, std::size_t stride);
  // The input ended: a stretch still open closes.
  void Finish();
  // The samples up to fed sample `at` are passed over (a block read there accounts for them):
  // a stretch still open closes, and the map starts afresh there.
  void Skip(std::uint64_t at);
  // Where the stretch still open begins, in samples of the recording.
  std::optional<double> OpenSince() const;

  // Stretches closed so far and not yet taken, in order of time, in samples of the recording.
  std::vector<SignalStretch> Take();

 private:
  // One direction of crossing: its cycles, the last length, and a window of judged cycles.
  // A cycle is measured from one crossing to the next of the same direction; which direction
  // gives whole cycles depends on the recording's polarity, so both are judged.
  struct Judged {
    double start = 0;
    double length = 0;
    bool steady = false;  // as long as the one before, twice or half as long
    bool change = false;  // twice or half
  };
  struct Cycles {
    bool crossed = false;
    double lastCrossing = 0;
    double lastLength = 0;
    std::vector<Judged> window;
    std::size_t next = 0;
    std::size_t filled = 0;
    int steady = 0;
    int changes = 0;
    int sinceJudged = 0;
  };
  void Crossing(Cycles& cycles, double at);
  // Whether the window's cycles are of two lengths, one twice the other, in no short repeating
  // pattern: the tones of frames rather than of a chord.
  static bool Frames(const Cycles& cycles);
  void Close();

  double scale_;
  double nominal_;  // short-cycle period at nominal speed, in fed samples
  double highPass_;
  double lowPass_;
  double decay_;
  double mergeGap_;  // fed samples
  // Filter, envelope and trigger state, fresh after a skip.
  struct Front {
    double previousIn = 0;
    double high = 0;
    double low = 0;
    double envelope = 0;
    double previous = 0;
    int side = 0;  // -1 below the trigger's lower threshold, 1 above its upper, 0 not yet
    bool zeroSeen = false;
    double zeroAt = 0;
  };
  Front front_;
  std::uint64_t sample_ = 0;
  Cycles rising_;
  Cycles falling_;
  // The stretch being built, in fed samples.
  bool open_ = false;
  int windows_ = 0;  // judged frames in it
  double first_ = 0;
  double last_ = 0;
  std::vector<SignalStretch> closed_;
};

}  // namespace decode

// Whether the input carries tape signal, judged as it comes, for stopping a recording after a
// silence and for the level meter: in short windows, a channel carries tape signal when it
// swings above a floor at the rate of the tape's tones (their cycles, give or take what a deck's
// speed makes of them). Hiss stays under the floor; hum and a deck's motor are far slower. The
// decoder alone says what the signal holds; this only says that some is there, at once, where
// the decoder settles a block only at its end.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace deck {

class TapeSignalWatch {
 public:
  TapeSignalWatch(std::int32_t rate, int channels);

  // The next frames, interleaved.
  void Feed(std::span<const std::int16_t> interleaved);

  // Frames fed so far.
  std::uint64_t Frames() const { return frames_; }
  // Whether any tape signal has been seen, and the frame just after the last window that held it.
  bool SignalSeen() const { return signalSeen_; }
  std::uint64_t SignalEnd() const { return signalEnd_; }
  // The highest level of each channel since the last call, in dBFS (kSilentDbfs for none).
  std::vector<double> TakePeaksDbfs();

 private:
  struct Channel {
    bool high = false;  // the side of the floor it last crossed to
    int cycles = 0;     // rising crossings in the window so far
    int peak = 0;       // the largest magnitude since the peaks were last taken
  };

  void CloseWindow();

  std::vector<Channel> channels_;
  std::uint64_t windowFrames_;
  int fewestCycles_;
  int mostCycles_;
  std::uint64_t inWindow_ = 0;
  std::uint64_t frames_ = 0;
  bool signalSeen_ = false;
  std::uint64_t signalEnd_ = 0;
};

// What TakePeaksDbfs gives a channel that was all zeros.
inline constexpr double kSilentDbfs = -96.0;

}  // namespace deck

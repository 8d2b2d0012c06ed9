// A sound card's input and output as the deck sees them: interleaved 16-bit frames, read or
// written a chunk at a time. ALSA implements them (AlsaDevice); tests put their own behind the
// same interface, to meet what a file device never does (an overrun).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace device {

struct SoundFormat {
  std::int32_t rate = 0;
  int channels = 0;
};

// What one read gave.
struct Captured {
  std::size_t frames = 0;  // frames written to the start of the buffer
  // Frames the input lost just before these (it overran: nobody read it in time), as nearly as
  // the clock tells; 0 when nothing was lost.
  std::uint64_t lostFrames = 0;
};

class SoundInput {
 public:
  virtual ~SoundInput() = default;
  virtual SoundFormat Format() const = 0;
  // The next frames into out (a whole number of frames), waiting until some have come. A wait
  // that a signal cut short gives no frames. Failures throw tape::Error with the user's line.
  virtual Captured Read(std::span<std::int16_t> out) = 0;
};

class SoundOutput {
 public:
  virtual ~SoundOutput() = default;
  virtual SoundFormat Format() const = 0;
  // Queues samples (a whole number of frames) to be played, waiting for room; returns the
  // samples taken, fewer only when a signal cut the wait short. Failures throw tape::Error.
  virtual std::size_t Write(std::span<const std::int16_t> samples) = 0;
  // Waits until everything queued has been played.
  virtual void Finish() = 0;
  // Drops what is queued and not yet played.
  virtual void Stop() = 0;
};

}  // namespace device

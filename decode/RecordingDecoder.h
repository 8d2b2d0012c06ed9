// The tolerant decoder of real recordings: samples in, blocks out. It sees samples, not files;
// a caller feeds interleaved float frames (full scale is 1.0) in chunks of any size, and the
// result is the same however the input is cut. Memory stays bounded whatever the length, the
// rate and the channel count of the recording.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "DecodeReport.h"
#include "DecoderOptions.h"

namespace decode {

class RecordingDecoder {
 public:
  // Throws std::invalid_argument for a rate or channel count outside the ranges of
  // DecoderOptions, or a channel that is not there.
  explicit RecordingDecoder(const DecoderOptions& options);
  ~RecordingDecoder();
  RecordingDecoder(RecordingDecoder&&) noexcept;
  RecordingDecoder& operator=(RecordingDecoder&&) noexcept;

  // The next frames, interleaved: frames x channels values.
  void Feed(std::span<const float> interleaved);
  // Ends the input; a block that reaches the very end still decodes. Nothing may be fed after.
  void Finish();

  // Blocks found so far and not yet taken, in tape order; complete after Finish.
  const std::vector<DecodedBlock>& Blocks() const;
  // Hands over the blocks found so far, which Blocks() then no longer holds: a caller that
  // writes each block as it comes keeps memory flat however many blocks the recording has.
  // Block indexes go on counting from the first ever found.
  std::vector<DecodedBlock> TakeBlocks();
  // Hands over the stretches of tape signal (byte frames, by their timing) that no block found
  // so far accounts for, at least 50 ms each, in order of time; each is told once it is sure
  // that no block still to come covers it, all of them after Finish.
  std::vector<UnreadStretch> TakeUnread();
  std::uint64_t FramesSeen() const;

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace decode

// A long leader whose first frames no stream could read, read once more through phase
// compensators. A head's all-pass sections near the long tone delay it against the short one by
// up to a few short periods, so that the cycles next to every change of tone come out of any
// length and no frame can be told; the same section run backwards in time turns the phase back.
// The head's sections are not known, so a few compensators that between them cover the band of
// the long tone are each tried; what they read joins the block's readings, and a reading that
// is still bad is then read through a filter fitted to it.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "feed/FrameHistory.h"
#include "readings/CandidateBlock.h"
#include "readings/EqualizedReading.h"
#include "streams/CandidateStream.h"

namespace decode {

// Every compensated stream read is one more chance for misread bits that cancel in the 8-bit
// checksum: a good reading of one must have told every cycle this clearly (unless another read
// the same bytes), and more clearly still where a leader is read again, from another channel or
// from more of the recording.
inline constexpr float kClearFirstRead = 0.1f;
inline constexpr float kClearReadAgain = 0.25f;

struct CompensatedReadings {
  std::vector<CandidateBlock> readings;
  // Where the latest block a compensated stream was still reading when the span ended was cut
  // off: more of the recording may read it whole.
  std::optional<double> cutAt;
};

// Readings of the block whose leader alone the reading leader gave, from what history holds
// over span; setup is that of the decoder's streams.
// Each compensated stream is read in every band of bands; a reading is good only with every
// cycle told at least as clearly as clearest.
CompensatedReadings ReadCompensated(const FrameHistory& history, const StreamSetup& setup,
                                    const CandidateBlock& leader, const ReadAgainSpan& span,
                                    std::span<const Band> bands, float clearest = 0);

}  // namespace decode

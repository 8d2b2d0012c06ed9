// A slice of the input made fit for the streams: every value tamed (NaN and values far past full
// scale would poison the filters' state for the rest of the input), every whole step of a fast
// recording averaged into one reduced frame with its peak kept, and, where the two channels of a
// stereo recording have been the same so far, the first frame where they part. A slice is tamed
// in a few pieces, which two threads may share; joined, the pieces say what the whole would.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace decode {

// A slice is tamed in this many pieces, each by whichever thread is free.
inline constexpr std::size_t kTamingPieces = 4;

// Frames of the input tamed into room staged for them, until they are read.
struct TamedSlice {
  const float* in = nullptr;  // their input: m steps of step frames of width values each
  std::uint64_t at = 0;       // the reduced frame of the first
  std::size_t m = 0;          // reduced frames
  float* values = nullptr;    // m x width tamed values
  float* peaks = nullptr;     // ... and their peaks, where a step holds several frames
  std::size_t same = 0;       // frames before the two channels part, m where they do not
  // ... within each piece, where it is tamed by pieces.
  std::array<std::size_t, kTamingPieces> pieceSame{};
};

// How the input is laid out and whether its two channels are watched for parting.
struct TamingShape {
  std::size_t width = 1;  // values in a frame
  std::size_t step = 1;   // frames of the input in a reduced one
  bool twins = false;     // two channels, the same so far
};

// Tames piece `piece` of slice (of kTamingPieces, by its frames); the pieces touch no common
// memory, so two threads may tame different ones at once.
void TamePiece(TamedSlice& slice, std::size_t piece, const TamingShape& shape);
// Where the channels part in the whole slice, from its pieces.
void JoinPieces(TamedSlice& slice);
// Every piece, then joined.
void TameSlice(TamedSlice& slice, const TamingShape& shape);

}  // namespace decode

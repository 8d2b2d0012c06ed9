#include "feed/SliceTaming.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "stages/FourFloats.h"

namespace decode {

namespace {

// Tamed values lie within this, full scale being 1.
constexpr float kLoudest = 16.0f;

inline float Tame(float v) {
  return v == v ? std::clamp(v, -kLoudest, kLoudest) : 0.0f;
}

// The first of n stereo frames whose two channels differ, or n. Tamed frames hold no NaN, so
// equal bits are equal values: runs of frames are compared as bits, many at once, and only a run
// whose bits differ somewhere is looked at value by value (-0 and 0 are one value).
std::size_t FirstApart(const float* frames, std::size_t n) {
  constexpr std::size_t kRun = 64;
  for (std::size_t j = 0; j < n; j += kRun) {
    const std::size_t end = std::min(n, j + kRun);
    std::uint32_t differ = 0;
    for (std::size_t k = j; k < end; ++k) {
      std::uint64_t frame;
      std::memcpy(&frame, frames + 2 * k, sizeof frame);
      differ |= static_cast<std::uint32_t>(frame ^ (frame >> 32));
    }
    if (differ == 0) continue;
    for (std::size_t k = j; k < end; ++k) {
      if (frames[2 * k] != frames[2 * k + 1]) return k;
    }
  }
  return n;
}

// Tames n stereo frames into out; whether the bits of some frame's two channels differ there.
// Four values at a time, each lane as Tame does it, the channels compared on the way.
bool TameStereo(const float* in, float* out, std::size_t n) {
  const FourFloats low = FourOf(-kLoudest), high = FourOf(kLoudest), zero = FourOf(0.0f);
  FourBits differ{};
  std::size_t i = 0;
  for (; i + 2 <= n; i += 2) {
    const FourFloats v = LoadFour(in + 2 * i);
    FourFloats t = v < low ? low : v;
    t = high < v ? high : t;
    t = v == v ? t : zero;
    StoreFour(out + 2 * i, t);
    const FourBits bits = BitsOf(t);
    differ |= bits ^ __builtin_shufflevector(bits, bits, 1, 0, 3, 2);
  }
  bool apart = (differ[0] | differ[1] | differ[2] | differ[3]) != 0;
  for (; i < n; ++i) {
    out[2 * i] = Tame(in[2 * i]);
    out[2 * i + 1] = Tame(in[2 * i + 1]);
    apart = apart || std::memcmp(out + 2 * i, out + 2 * i + 1, sizeof(float)) != 0;
  }
  return apart;
}

// The first frame of a piece, and its frames.
struct Piece {
  std::size_t first = 0;
  std::size_t m = 0;
};
Piece PieceOf(const TamedSlice& slice, std::size_t piece) {
  const std::size_t size = (slice.m + kTamingPieces - 1) / kTamingPieces;
  const std::size_t first = std::min(slice.m, piece * size);
  return {first, std::min(slice.m, first + size) - first};
}

}  // namespace

void TamePiece(TamedSlice& slice, std::size_t piece, const TamingShape& shape) {
  const std::size_t width = shape.width;
  const std::size_t step = shape.step;
  const auto [first, m] = PieceOf(slice, piece);
  const float* in = slice.in + first * width * step;
  float* reduced = slice.values + first * width;
  float* peaks = slice.peaks ? slice.peaks + first * width : nullptr;
  // Whether the channels may part in this piece: where they are twins, known as they are tamed.
  bool apart = true;
  if (step == 1 && shape.twins) {
    apart = TameStereo(in, reduced, m);
  } else if (step == 1) {
    for (std::size_t i = 0; i < m * width; ++i) reduced[i] = Tame(in[i]);
  } else {
    const float scale = 1.0f / float(step);
    for (std::size_t j = 0; j < m; ++j) {
      for (std::size_t c = 0; c < width; ++c) {
        float sum = 0, peak = 0;
        for (std::size_t k = 0; k < step; ++k) {
          const float v = Tame(in[(j * step + k) * width + c]);
          sum += v;
          peak = std::max(peak, std::abs(v));
        }
        reduced[j * width + c] = sum * scale;
        peaks[j * width + c] = peak;
      }
    }
  }
  std::size_t same = m;
  if (shape.twins && apart) {
    same = FirstApart(reduced, m);
    if (peaks) same = std::min(same, FirstApart(peaks, same));
  }
  slice.pieceSame[piece] = same;
}

void JoinPieces(TamedSlice& slice) {
  // The channels part in the first piece where they part.
  slice.same = slice.m;
  for (std::size_t piece = 0; piece < kTamingPieces; ++piece) {
    const auto [first, m] = PieceOf(slice, piece);
    if (slice.pieceSame[piece] < m) {
      slice.same = first + slice.pieceSame[piece];
      return;
    }
  }
}

void TameSlice(TamedSlice& slice, const TamingShape& shape) {
  for (std::size_t piece = 0; piece < kTamingPieces; ++piece) TamePiece(slice, piece, shape);
  JoinPieces(slice);
}

}  // namespace decode

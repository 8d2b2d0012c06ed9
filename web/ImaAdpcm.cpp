/*
 * Decodes a block by reading each channel's first sample and step index from its header, then
 * adding one scaled step per nibble to the sample before. The interleaved output also serves as
 * memory: each group resumes from the frame written before it, so groups must be decoded in order.
 */
#include "ImaAdpcm.h"

#include <algorithm>
#include <array>
#include <stdexcept>

namespace web {
namespace {

constexpr int kMaxStepIndex = 88;
constexpr std::array<int, kMaxStepIndex + 1> kStepSize = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,   21,    23,
    25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,   73,    80,
    88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,  253,   279,
    307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,  876,   963,
    1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749, 3024,  3327,
    3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493, 10442, 11487,
    12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
constexpr std::array<int, 16> kIndexAdjust = {-1, -1, -1, -1, 2, 4, 6, 8,
                                              -1, -1, -1, -1, 2, 4, 6, 8};
// Each channel's header: its first sample (16 bits), its step index, a reserved byte.
constexpr std::size_t kHeaderBytes = 4;
// After the headers, the channels take turns with this many bytes: eight samples each.
constexpr std::size_t kGroupBytes = 4;
constexpr std::size_t kGroupSamples = 8;

constexpr std::size_t kMaxChannels = 2;

// A header byte or an adjustment can leave the table's range, so every index passes through here
// before it is used.
int ClampedIndex(int index) {
  return std::clamp(index, 0, kMaxStepIndex);
}

}  // namespace

void DecodeImaBlock(std::span<const std::uint8_t> block, std::size_t channels,
                    std::span<std::int16_t> out) {
  const std::size_t frames = out.size() / channels;
  const std::size_t header = kHeaderBytes * channels;
  // A block shorter than its headers counts as zero groups, since the unsigned subtraction would
  // wrap.
  const std::size_t groups =
      block.size() < header ? 0 : (block.size() - header) / (kGroupBytes * channels);
  // The headers supply the first frame, so the groups need to cover only frames - 1: a 24-byte
  // stereo block has (24 - 8) / 8 = 2 groups, enough for 17 frames.
  if (channels == 0 || channels > kMaxChannels || frames == 0 || block.size() < header ||
      frames - 1 > groups * kGroupSamples) {
    throw std::invalid_argument("Its IMA ADPCM blocks are too small for their samples");
  }
  std::array<int, kMaxChannels> index{};
  for (std::size_t c = 0; c < channels; ++c) {
    const std::uint8_t* head = block.data() + kHeaderBytes * c;
    out[c] = static_cast<std::int16_t>(head[0] | (head[1] << 8));
    index[c] = ClampedIndex(head[2]);
  }
  // Each group of bytes holds a channel's next eight samples, low nibble first.
  const std::uint8_t* in = block.data() + kHeaderBytes * channels;
  for (std::size_t first = 1; first < frames; first += kGroupSamples) {
    for (std::size_t c = 0; c < channels; ++c) {
      int predictor = out[(first - 1) * channels + c];
      for (std::size_t k = 0; k < kGroupSamples; ++k) {
        const std::size_t frame = first + k;
        // The last group may hold more nibbles than there are frames left; the spare ones are
        // ignored.
        if (frame >= frames) break;
        const int code = (in[k / 2] >> (4 * (k % 2))) & 0x0f;
        const int step = kStepSize[std::size_t(index[c])];
        // With step 7, code 5 gives 0 + 1 + 7 = 8 and code 13 gives -8. Each shift drops its own
        // fraction, so one multiplication would not match: 7 * 11 / 8 is 9.
        int diff = step >> 3;
        if (code & 1) diff += step >> 2;
        if (code & 2) diff += step >> 1;
        if (code & 4) diff += step;
        if (code & 8) diff = -diff;
        predictor = std::clamp(predictor + diff, -32768, 32767);
        index[c] = ClampedIndex(index[c] + kIndexAdjust[std::size_t(code)]);
        out[frame * channels + c] = static_cast<std::int16_t>(predictor);
      }
      in += kGroupBytes;
    }
  }
}

}  // namespace web

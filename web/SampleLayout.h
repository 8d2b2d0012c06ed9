// How the samples of a WAV, W64 or AIFF file lie in its bytes, and their conversion to the
// floats the decoder takes, scaled exactly as libsndfile scales them for the command line, so
// that the page and `tallowin decode` decode the same numbers. Most codings hold one frame per
// unit of bytes; IMA ADPCM holds a block of frames, decoded a whole block at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace web {

enum class SampleCoding {
  Unsigned8,
  Signed8,
  Int16,
  Int24,
  Int32,
  Float32,
  Float64,
  MuLaw,
  ALaw,
  ImaAdpcm,
};
enum class ByteOrder { Little, Big };

// An IMA ADPCM block as the file's format chunk gives it: its bytes, all channels together,
// and the frames it decodes to.
struct AdpcmBlock {
  std::size_t bytes = 0;
  std::size_t frames = 0;
};

struct SampleLayout {
  SampleCoding coding = SampleCoding::Int16;
  ByteOrder order = ByteOrder::Little;
  AdpcmBlock block;  // ImaAdpcm only

  // The bytes of one unit (a frame, or a block of frames) of channels channels.
  std::size_t UnitBytes(std::size_t channels) const;
  // The frames one unit holds.
  std::size_t UnitFrames() const;
};

// Converts whole units from bytes (at least that many units' bytes) into out, whose size is a
// whole number of units' samples, interleaved. Throws std::invalid_argument for an ADPCM block
// too small for its frames.
void ConvertSamples(const SampleLayout& layout, std::size_t channels,
                    std::span<const std::uint8_t> bytes, std::span<float> out);

}  // namespace web

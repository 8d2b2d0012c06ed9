// How the samples of a WAV or AIFF file lie in its bytes, and their conversion to the floats
// the decoder takes, scaled exactly as libsndfile scales them for the command line, so that the
// page and `tallowin decode` decode the same numbers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace web {

enum class SampleCoding { Unsigned8, Signed8, Int16, Int24, Int32, Float32, Float64 };
enum class ByteOrder { Little, Big };

struct SampleLayout {
  SampleCoding coding = SampleCoding::Int16;
  ByteOrder order = ByteOrder::Little;

  std::size_t Bytes() const;
};

// Converts out.size() samples from bytes (at least that many samples' bytes).
void ConvertSamples(const SampleLayout& layout, std::span<const std::uint8_t> bytes,
                    std::span<float> out);

}  // namespace web

// The length of the signal that the synthesiser will write for a tape, known before a sample
// is written: so a WAVE that would outgrow its header is refused before anything is written,
// and a header can go first where the output cannot be rewound (a pipe).
#pragma once

#include <cstdint>
#include <span>

namespace tape {

// Samples the synthesiser writes for the blocks of tape (".m5" bytes, no ".cas" header) at
// sampleRate (0 to kMaxSampleRate) with or without checksum repair: exactly Synthesiser's
// Samples() after the same blocks.
std::uint64_t SynthesisedSamples(std::span<const std::uint8_t> tape, std::int32_t sampleRate,
                                 bool fixChecksum);

}  // namespace tape

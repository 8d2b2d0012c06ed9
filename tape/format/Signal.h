// The cassette signal's constants, shared by the synthesiser, the exact pipeline and the
// tolerant decoder, so that the directions cannot drift apart.
#pragma once

#include <cstdint>

namespace tape {

// Levels of the square wave.
inline constexpr std::int16_t kHighLevel = 32767;
inline constexpr std::int16_t kLowLevel = -32768;

// A short half-period lasts 7 samples at this rate; every length scales with the rate.
inline constexpr std::uint32_t kReferenceRate = 44100;
inline constexpr std::uint32_t kShortHalfPeriodAtReference = 7;
// The largest rate for which 7 x rate fits in 32 bits.
inline constexpr std::int32_t kMaxSampleRate = 613566756;

// The two tones: a short cycle (a 1 bit) and a long cycle (a 0 bit), in cycles per second.
inline constexpr double kShortCycleHz =
    double(kReferenceRate) / (2.0 * kShortHalfPeriodAtReference);  // 3150
inline constexpr double kLongCycleHz = kShortCycleHz / 2.0;        // 1575

// A byte frame: a short cycle, a long cycle, then 8 data bits, least significant first.
inline constexpr int kFrameCycles = 10;

// Lead-in, leader and gap each last a tenth of a second as written.
inline constexpr double kSegmentSeconds = 0.1;

}  // namespace tape

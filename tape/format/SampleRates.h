// The sample rates a recording of the tape may be written at, and the words for one that may
// not: the one rule behind encode's --rate and the page's rate field.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Signal.h"

namespace tape {

// Below this no decoder reads a recording back: written only when the user insists.
inline constexpr std::int32_t kLowestUsefulRate = 8000;

struct RateRange {
  std::int32_t lowest = 0;
  std::int32_t highest = 0;
};
// What a WAVE file holds.
inline constexpr RateRange kWaveRates{0, kMaxSampleRate};

// The rate text means, when it may be written: a whole number within range, and not below
// kLowestUsefulRate unless force.
struct RateChoice {
  std::int32_t rate = 0;
  std::optional<std::string> refusal;  // why not, when it may not: e.g. "1000 is below 8000,
                                       // which no decoder reads back; give --force to write it
                                       // all the same"
};

// holder names what holds the rates ("a WAVE file", "FLAC"); forceHint says how the user
// insists ("give --force", "tick Force").
RateChoice ChooseRate(const std::string& text, RateRange range, const std::string& holder,
                      bool force, const std::string& forceHint);

}  // namespace tape

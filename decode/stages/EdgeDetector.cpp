/*
 * Turns time constants into per-sample factors for the rate fed.
 */
#include "stages/EdgeDetector.h"

#include <algorithm>
#include <cmath>

#include "Signal.h"

namespace decode {

// A fed sample sits mid-step: step 4 covers samples 0 to 3, centre 1.5.
EdgeDetector::EdgeDetector(double sampleRate, int step)
    : EdgeDetector(sampleRate, double(step), 0.5 * (step - 1)) {}

// At least 2, so one stray sample below the threshold never flips the trigger.
EdgeDetector::EdgeDetector(double sampleRate, double step, double origin)
    : release_(static_cast<float>(1.0 - std::exp(-1.0 / (kEnvelopeSeconds * sampleRate)))),
      settle_(static_cast<float>(1.0 - std::exp(-1.0 / (kMiddleSeconds * sampleRate)))),
      persist_(std::max(2, static_cast<int>(kPersist * sampleRate / tape::kShortCycleHz))),
      step_(step),
      centre_(origin) {}

}  // namespace decode

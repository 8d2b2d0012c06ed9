/*
 * Sets up the detector's per-sample constants; the trigger loop itself is a template in the
 * header.
 */
#include "EdgeDetector.h"

#include <algorithm>
#include <cmath>

#include "Signal.h"

namespace decode {

// With step 4, centre_ is 1.5, midway between samples 0 and 3.
EdgeDetector::EdgeDetector(double sampleRate, int step)
    : release_(static_cast<float>(1.0 - std::exp(-1.0 / (kEnvelopeSeconds * sampleRate)))),
      settle_(static_cast<float>(1.0 - std::exp(-1.0 / (kMiddleSeconds * sampleRate)))),
      persist_(std::max(2, static_cast<int>(kPersist * sampleRate / tape::kShortCycleHz))),
      step_(step),
      centre_(0.5 * (step - 1)) {}

}  // namespace decode

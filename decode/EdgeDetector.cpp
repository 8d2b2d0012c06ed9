#include "EdgeDetector.h"

#include <cmath>

namespace decode {

EdgeDetector::EdgeDetector(double sampleRate)
    : release_(static_cast<float>(1.0 - std::exp(-1.0 / (kEnvelopeSeconds * sampleRate)))) {}

}  // namespace decode

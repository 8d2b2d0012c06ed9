#include "Framer.h"

#include <array>

namespace tape {
namespace {

// The framer's state between two bits: 0 and 1 hunting with that previous bit; 1 + n inside a
// frame with n data bits to come. Inside a frame the previous bit does not matter: it is
// replaced before hunting resumes.
constexpr std::uint32_t kStates = 10;

constexpr std::uint32_t StateOf(std::uint32_t bitsLeft, std::uint32_t previousBit) {
  return bitsLeft == 0 ? previousBit : 1 + bitsLeft;
}

// What one input byte does from one state, worked out bit by bit by the rule itself. A frame
// takes 9 bits from hunting (its 0, then 8 data bits), so at most one ends within a byte.
struct Step {
  std::uint8_t next;
  bool ends;
  // Data bits for the frame under way, and for one that starts after it ended.
  std::uint8_t bits;
  std::uint8_t startBits;
};

constexpr Step StepOf(std::uint32_t state, std::uint8_t packed) {
  std::uint32_t bitsLeft = state < 2 ? 0 : state - 1;
  std::uint32_t previousBit = state < 2 ? state : 0;
  std::uint32_t byte = 0;
  Step step{};
  for (int shift = 7; shift >= 0; --shift) {
    const std::uint32_t bit = (packed >> shift) & 1u;
    if (bitsLeft == 0) {
      // The 1 before this 0 was the frame's short cycle, this 0 its long one.
      if (bit == 0 && previousBit == 1) {
        bitsLeft = 8;
        byte = 0;
      }
    } else {
      --bitsLeft;
      byte |= bit << (7 - bitsLeft);
      if (bitsLeft == 0) {
        step.ends = true;
        step.bits = static_cast<std::uint8_t>(byte);
        byte = 0;
      }
    }
    previousBit = bit;
  }
  if (step.ends) {
    step.startBits = static_cast<std::uint8_t>(byte);
  } else {
    step.bits = static_cast<std::uint8_t>(byte);
  }
  step.next = static_cast<std::uint8_t>(StateOf(bitsLeft, previousBit));
  return step;
}

constexpr std::array<Step, kStates* 256> kSteps = [] {
  std::array<Step, kStates * 256> steps{};
  for (std::uint32_t state = 0; state < kStates; ++state) {
    for (std::uint32_t packed = 0; packed < 256; ++packed) {
      steps[state * 256 + packed] = StepOf(state, static_cast<std::uint8_t>(packed));
    }
  }
  return steps;
}();

}  // namespace

// A byte of the bit file at a time, through the table: the frame under way needs no clearing
// while hunting, since it is 0 then.
void Framer::Feed(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& out) {
  if (data.empty()) return;
  std::uint32_t state = StateOf(bitsLeft_, previousBit_);
  std::uint32_t byte = byte_;
  for (const std::uint8_t packed : data) {
    const Step& step = kSteps[state * 256 + packed];
    if (step.ends) {
      out.push_back(static_cast<std::uint8_t>(byte | step.bits));
      byte = step.startBits;
    } else {
      byte |= step.bits;
    }
    state = step.next;
  }
  bitsLeft_ = state < 2 ? 0 : state - 1;
  previousBit_ = data.back() & 1u;
  byte_ = byte;
}

// An incomplete frame is dropped: there is nothing to hand on.
void Framer::Finish(std::vector<std::uint8_t>& /*out*/) {}

}  // namespace tape

/*
 * Turns the report's enums and channel into words. The switches list their cases without a
 * default, so a compiler can warn of an enumerator left out, and the return after a switch serves
 * values outside the enum.
 */
#include "DecodeReport.h"

namespace decode {

const char* StatusText(BlockStatus status) {
  switch (status) {
    case BlockStatus::Good:
      return "good";
    case BlockStatus::Repaired:
      return "repaired";
    case BlockStatus::Bad:
      return "bad";
    case BlockStatus::Truncated:
      return "truncated";
  }
  // A value outside the enum reads as bad, so it cannot pass for a good block.
  return "bad";
}

std::string ChannelText(const ChannelUsed& channel) {
  switch (channel.kind) {
    case ChannelKind::Mix:
      return "mix";
    case ChannelKind::Difference:
      return "diff";
    case ChannelKind::Single:
      // Only a single channel goes on to the index: 2 gives "3".
      break;
  }
  if (channel.index == 0) return "left";
  if (channel.index == 1) return "right";
  return std::to_string(channel.index + 1);
}

const char* PolarityText(Polarity polarity) {
  return polarity == Polarity::Normal ? "normal" : "inverted";
}

const char* ReadStepText(ReadStep step) {
  switch (step) {
    case ReadStep::Followed:
      return "followed";
    case ReadStep::First:
      return "first";
    case ReadStep::Tilted:
      return "tilted";
    case ReadStep::NarrowBand:
      return "narrow";
    case ReadStep::Equalized:
      return "equalized";
    case ReadStep::Compensated:
      return "compensated";
    case ReadStep::Leader:
      return "leader";
    case ReadStep::Takes:
      return "takes";
  }
  return "first";
}

}  // namespace decode

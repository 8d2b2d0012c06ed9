/*
 * Maps the parsed --channel and --polarity choices onto the decoder's own enums, with Auto for
 * whatever no branch names.
 */
#include "DecodeChoices.h"

namespace cli {

decode::ChannelMode ChannelModeOf(ChannelChoice::Kind kind) {
  switch (kind) {
    case ChannelChoice::Kind::Mix:
      return decode::ChannelMode::Mix;
    case ChannelChoice::Kind::Difference:
      return decode::ChannelMode::Difference;
    case ChannelChoice::Kind::Single:
      return decode::ChannelMode::Single;
    case ChannelChoice::Kind::Auto:
      // There is no default label, so a compiler that warns of unhandled enumerators can point out
      // a new Kind.
      break;
  }
  return decode::ChannelMode::Auto;
}

decode::PolarityMode PolarityModeOf(PolarityChoice choice) {
  if (choice == PolarityChoice::Normal) return decode::PolarityMode::Normal;
  if (choice == PolarityChoice::Inverted) return decode::PolarityMode::Inverted;
  return decode::PolarityMode::Auto;
}

}  // namespace cli

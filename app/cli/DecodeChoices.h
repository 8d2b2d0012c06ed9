// What decode's --channel and --polarity chose, as the decoder's own modes: one reading for the
// takes of one tape and for the recordings of a shelf.
#pragma once

#include "CliArguments.h"
#include "DecoderOptions.h"

namespace cli {

decode::ChannelMode ChannelModeOf(ChannelChoice::Kind kind);
decode::PolarityMode PolarityModeOf(PolarityChoice choice);

}  // namespace cli

// The commands on a sound card: record (a deck into the machine's input, decoded as it plays)
// and play (a tape into a machine's tape input).
#pragma once

#include "CliArguments.h"

namespace cli {

int RunRecord(const RecordArguments& arguments);
int RunPlay(const PlayArguments& arguments);

}  // namespace cli

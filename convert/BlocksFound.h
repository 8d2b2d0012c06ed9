// The failure of recordings that gave no block at all, in the words every front end uses.
#pragma once

#include <string>
#include <vector>

#include "DecodeOutcome.h"
#include "DecodeReport.h"

namespace convert {

// Unread stretches as a message names them: "1.200 to 1.900 s, 3.000 to 3.400 s and 2 more".
std::string UnreadText(const std::vector<decode::UnreadStretch>& unread);
// The failure of a recording (or of several: several) that gave no block at all, with the
// stretches of tape signal in it that could not be read, if any.
std::string NoBlockMessage(const std::string& recordings, bool several,
                           const std::vector<decode::UnreadStretch>& unread);

// Throws tape::Error when no take gave a block, naming every recording (takes[t] is named by
// recordings[t], quoted), or when one of several gave none, naming it; returns otherwise.
void CheckBlocksFound(const std::vector<DecodeOutcome>& takes,
                      const std::vector<std::string>& recordings);

}  // namespace convert

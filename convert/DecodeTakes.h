// Several takes (recordings) of one tape, each decoded once, merged block by block into one
// tape image.
#pragma once

#include <string>
#include <vector>

#include "DecodeRecording.h"
#include "TakesOutcome.h"

namespace convert {

// Decodes every recording of requests (their tape and keep fields are ignored: each take keeps
// its blocks whole, which the merge needs; settled hears of each take's blocks) and writes the
// merged tape to tape. Takes that share nothing with the others throw tape::Error naming the take;
// no block found in any take throws as for one recording. The first request's batch, if any, takes
// the tape.
TakesOutcome DecodeTakes(const std::vector<DecodeRequest>& requests, const std::string& tape,
                         bool dropBad);

}  // namespace convert

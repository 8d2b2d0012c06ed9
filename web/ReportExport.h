// The page's report downloads: the JSON report with the command line's fields and the Audacity
// label track. The one place in the page that formats them.
#pragma once

#include <string>
#include <vector>

#include "DecodeResult.h"

namespace web {

// As `tallowin decode --report` writes it for the same result, the tape named tapeFile.
std::string ReportJson(const DecodeResult& result, const std::string& tapeFile,
                       const std::vector<std::string>& warnings);

// As `tallowin decode --labels` writes it for one take's blocks.
std::string LabelTrack(const std::vector<decode::DecodedBlock>& blocks);

}  // namespace web

// The page's report downloads, written by the command line's own reports: the JSON report and
// the Audacity label track.
#pragma once

#include <cstddef>
#include <string>

#include "DecodeResult.h"

namespace web {

// As `tallowin decode --report` writes it for the same result, the tape named tapeFile.
std::string ReportJson(const DecodeResult& result, const std::string& tapeFile);

// As `tallowin decode --labels` writes it for take (from 0).
std::string LabelTrack(const DecodeResult& result, std::size_t take);

}  // namespace web

// The commands that read recordings through the tolerant decoder: decode (one take or
// several), and info of recordings.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "CliArguments.h"
#include "FileReport.h"

namespace cli {

int RunDecode(const DecodeArguments& arguments);

// One report per recording, in order; a recording that fails gives a report with its error.
// With two or more decoded, merged is set to the table of the merged tape.
std::vector<FileReport> RecordingsInfo(const std::vector<std::string>& recordings,
                                       std::optional<FileReport>& merged);

}  // namespace cli

// What "info" says of one file, for the text and the JSON formatters alike.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace cli {

struct FileReport {
  std::string text;             // lines for standard output
  nlohmann::ordered_json json;  // the object for --json
  int status = 0;               // exit status this file alone would give
  std::string error;            // why it failed, when status is kExitFailed
};

// The report for a file that could not be read: its error alone.
FileReport FailedReport(const std::string& path, const std::string& error);

}  // namespace cli

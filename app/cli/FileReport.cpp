/*
 * Builds a failed file's report, with the same error for text and JSON.
 */
#include "FileReport.h"

#include "ExitStatus.h"

namespace cli {

FileReport FailedReport(const std::string& path, const std::string& error) {
  FileReport report;
  report.status = kExitFailed;
  report.error = error;
  report.json = {{"file", path}, {"error", error}};
  return report;
}

}  // namespace cli

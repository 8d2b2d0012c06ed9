#include "FailureReport.h"

#include <new>

namespace app {

std::string FailureMessage(const std::exception& failure) {
  if (dynamic_cast<const std::bad_alloc*>(&failure) != nullptr) return "Out of memory";
  return failure.what();
}

std::string FailureReportText(const std::string& message) {
  // Compared as unsigned codes, as the platform's 8-bit characters are.
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') return message + ".";
  return message;
}

}  // namespace app

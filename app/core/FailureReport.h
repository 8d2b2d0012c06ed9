// How a failure caught at the front end's edge reads to the user.
#pragma once

#include <exception>
#include <string>

namespace app {

// The user's message for a failure: what() of the exception, "Out of memory" when memory ran
// out.
std::string FailureMessage(const std::exception& failure);

// The text the default failure report shows: the message, with "." appended when the code of
// its last character is greater than that of ".".
std::string FailureReportText(const std::string& message);

}  // namespace app

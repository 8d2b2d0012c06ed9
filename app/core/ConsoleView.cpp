#include "ConsoleView.h"

#include "Errors.h"

namespace app {

void ConsoleView::PrintLine(OutputStream stream, const std::string& line) {
  std::ostream& to = stream == OutputStream::Err ? err_ : out_;
  to << line << std::endl;
  // A report that cannot be written (standard output closed, a full disk) fails the run.
  if (!to) {
    throw tape::Error(stream == OutputStream::Err ? "Cannot write to standard error"
                                                  : "Cannot write to standard output");
  }
}

}  // namespace app

#include "ConsoleView.h"

namespace app {

void ConsoleView::ShowMessage(MessageKind kind, const std::string& text) {
  std::ostream& stream = kind == MessageKind::Error ? err_ : out_;
  stream << text << std::endl;
}

}  // namespace app

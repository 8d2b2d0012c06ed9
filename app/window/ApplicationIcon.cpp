#include "ApplicationIcon.h"

// The resources live in a static library, whose linker keeps them only when something refers
// to them; this does. Q_INIT_RESOURCE must stand outside any namespace.
static void RegisterWindowResources() {
  Q_INIT_RESOURCE(tallowin_window);
}

namespace app {

QIcon ApplicationIcon() {
  static const bool registered = (RegisterWindowResources(), true);
  (void)registered;
  return QIcon(QStringLiteral(":/tallowin/tallowin.xpm"));
}

}  // namespace app

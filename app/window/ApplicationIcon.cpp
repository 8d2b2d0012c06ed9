#include "ApplicationIcon.h"

#include <QPixmap>

// The resources live in a static library, whose linker keeps them only when something refers
// to them; this does. Q_INIT_RESOURCE must stand outside any namespace.
static void RegisterWindowResources() {
  Q_INIT_RESOURCE(tallowin_window);
}

namespace app {

QImage IconImage(const QImage& drawing, int size) {
  if (drawing.width() == size) return drawing;
  const bool wholeMultiple = size > drawing.width() && size % drawing.width() == 0;
  return drawing.scaled(size, size, Qt::IgnoreAspectRatio,
                        wholeMultiple ? Qt::FastTransformation : Qt::SmoothTransformation);
}

QIcon ApplicationIcon() {
  static const bool registered = (RegisterWindowResources(), true);
  (void)registered;
  const QImage drawing(QStringLiteral(":/tallowin/tallowin.xpm"));
  QIcon icon;
  for (const int size : kIconSizes) icon.addPixmap(QPixmap::fromImage(IconImage(drawing, size)));
  return icon;
}

}  // namespace app

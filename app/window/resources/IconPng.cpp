// Converts the icon's XPM into the PNGs that desktops look up, one per size:
//   IconPng in.xpm out-folder    writes out-folder/NxN/tallowin.png for each size
#include <QDir>
#include <QImage>
#include <cstdio>

#include "ApplicationIcon.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s in.xpm out-folder\n", argv[0]);
    return 2;
  }
  const QImage drawing(QString::fromLocal8Bit(argv[1]));
  if (drawing.isNull()) {
    std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[1]);
    return 1;
  }
  for (const int size : app::kIconSizes) {
    const QString folder = QString::fromLocal8Bit(argv[2]) + QStringLiteral("/%1x%1").arg(size);
    const QString path = folder + QStringLiteral("/tallowin.png");
    if (!QDir().mkpath(folder) || !app::IconImage(drawing, size).save(path, "PNG")) {
      std::fprintf(stderr, "%s: cannot write %s\n", argv[0], qPrintable(path));
      return 1;
    }
  }
  return 0;
}

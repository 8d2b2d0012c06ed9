// Converts the icon's XPM into the PNG that desktops look up: IconPng in.xpm out.png [size]
// The drawing is pixel art: whole multiples of its size are scaled pixel by pixel so that its
// edges stay sharp, other sizes smoothly.
#include <QImage>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kLargestSize = 1024;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: %s in.xpm out.png [size]\n", argv[0]);
    return 2;
  }
  QImage icon(QString::fromLocal8Bit(argv[1]));
  if (icon.isNull()) {
    std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[1]);
    return 1;
  }
  if (argc == 4) {
    char* end = nullptr;
    const long size = std::strtol(argv[3], &end, 10);
    if (*end != '\0' || size < 1 || size > kLargestSize) {
      std::fprintf(stderr, "%s: the size must be a whole number from 1 to %d, not %s\n", argv[0],
                   kLargestSize, argv[3]);
      return 2;
    }
    const int side = static_cast<int>(size);
    const bool wholeMultiple = side % icon.width() == 0 && side % icon.height() == 0;
    icon = icon.scaled(side, side, Qt::IgnoreAspectRatio,
                       wholeMultiple ? Qt::FastTransformation : Qt::SmoothTransformation);
  }
  if (!icon.save(QString::fromLocal8Bit(argv[2]), "PNG")) {
    std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[2]);
    return 1;
  }
  return 0;
}

// The program's icon: a black chip with yellow pins, drawn diagonally, 32 x 32 in 16 colours,
// and scaled from that drawing to the other sizes desktops ask for.
#pragma once

#include <QIcon>
#include <QImage>
#include <array>

namespace app {

// The sizes the icon is offered in, 16 to 256 pixels square.
inline constexpr std::array<int, 8> kIconSizes{16, 22, 24, 32, 48, 64, 128, 256};

// The drawing at size pixels: whole multiples of 32 keep its pixels square and sharp, smaller
// sizes are smoothed.
QImage IconImage(const QImage& drawing, int size);

QIcon ApplicationIcon();

}  // namespace app

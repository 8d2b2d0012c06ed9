// The program's icon: a black chip with yellow pins, drawn diagonally, 32 x 32 in 16 colours.
#pragma once

#include <QIcon>

namespace app {

QIcon ApplicationIcon();

}  // namespace app

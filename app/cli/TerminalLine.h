// The pieces of a line redrawn in place on standard error, which the progress bar and the
// deck's meter share: the width to fit, the clock, and the wipe that starts each drawing.
#pragma once

#include <string>

namespace cli {

// Carriage return and erase to the end of the line.
inline constexpr char kWipe[] = "\r\033[K";

// Standard error's width, asked each time so that a line follows a resize; 80 off a terminal.
int TerminalColumns();

// Whole seconds as m:ss, or h:mm:ss from an hour.
std::string ClockText(double seconds);

// text cut to at most columns characters on the screen (UTF-8 continuation bytes take none).
std::string FitColumns(const std::string& text, int columns);

}  // namespace cli

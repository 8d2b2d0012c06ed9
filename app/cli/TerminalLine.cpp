/*
 * Measures and formats text for one terminal line. The functions share no state, so the width that
 * is read has to be passed into the cut.
 */
#include "TerminalLine.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace cli {
namespace {

constexpr int kDefaultColumns = 80;

}  // namespace

int TerminalColumns() {
  struct winsize size {};
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return kDefaultColumns;
}

std::string ClockText(double seconds) {
  // Rounding comes before the split into units, so 59.6 becomes 60 and reads "1:00", not "0:60".
  const long long whole = std::llround(std::max(seconds, 0.0));
  char text[32];
  if (whole >= 3600) {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60,
                  whole % 60);
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
  }
  return text;
}

std::string FitColumns(const std::string& text, int columns) {
  std::string out;
  int used = 0;
  for (const char c : text) {
    const bool continuation = (static_cast<unsigned char>(c) & 0xC0) == 0x80;
    // Stopping only at the next lead byte lets the last character that fits keep its continuation
    // bytes.
    if (!continuation && used == columns) break;
    if (!continuation) ++used;
    out += c;
  }
  return out;
}

}  // namespace cli

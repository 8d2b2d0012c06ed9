#include "ProgressBar.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "StandardStreams.h"
#include "TapeText.h"

namespace cli {
namespace {

constexpr int kDefaultColumns = 80;
constexpr int kNarrowestBar = 10;
// Often enough to look alive, seldom enough to cost nothing.
constexpr auto kRedrawEvery = std::chrono::milliseconds(100);
constexpr char kWipe[] = "\r\033[K";

// Asked each time, so that the bar follows a resize.
int TerminalColumns() {
  struct winsize size {};
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return kDefaultColumns;
}

std::string Clock(double seconds) {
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

// Cuts text to at most columns characters on the screen (UTF-8 continuation bytes take none).
std::string Fit(const std::string& text, int columns) {
  std::string out;
  int used = 0;
  for (const char c : text) {
    const bool continuation = (static_cast<unsigned char>(c) & 0xC0) == 0x80;
    if (!continuation && used == columns) break;
    if (!continuation) ++used;
    out += c;
  }
  return out;
}

}  // namespace

std::string ProgressLine(double fraction, double elapsedSeconds, std::size_t blocks,
                         const std::string& label, int columns, unsigned spinnerTurn) {
  const int room = std::max(columns - 1, 1);
  const std::string found = report::Plural(blocks, "block", "blocks");
  const std::string named = "  " + label;
  if (fraction <= 0) {
    static constexpr char kSpinner[] = {'|', '/', '-', '\\'};
    return Fit(std::string(1, kSpinner[spinnerTurn % 4]) + " " + Clock(elapsedSeconds) +
                   " elapsed  " + found + named,
               room);
  }
  fraction = std::min(fraction, 1.0);
  const double left = elapsedSeconds * (1 - fraction) / fraction;
  char percent[16];
  std::snprintf(percent, sizeof percent, "%3d%%", static_cast<int>(fraction * 100));
  const std::string facts = std::string(percent) + " " + Clock(elapsedSeconds) + " elapsed, " +
                            Clock(left) + " left  " + found;
  // "[", "] " around the bar; the label only where the bar keeps its narrowest width, and in a
  // narrow terminal the words said shorter before the bar goes.
  const std::string shorter =
      std::string(percent) + " " + Clock(elapsedSeconds) + ", " + Clock(left) + " left  " + found;
  const bool roomy = room - static_cast<int>(facts.size()) - 3 >= kNarrowestBar;
  const std::string& words = roomy ? facts : shorter;
  int width = room - static_cast<int>(words.size()) - 3;
  std::string tail = words;
  if (width - static_cast<int>(named.size()) >= kNarrowestBar) {
    width -= static_cast<int>(named.size());
    tail += named;
  }
  if (width < kNarrowestBar) return Fit(facts, room);  // no bar: the words in full
  const int filled = static_cast<int>(fraction * width);
  std::string line = "[";
  line.append(static_cast<std::size_t>(filled), '#');
  line.append(static_cast<std::size_t>(width - filled), ' ');
  line.append("] ").append(tail);
  return Fit(line, room);
}

ProgressBar::ProgressBar(std::string label, bool enabled)
    : label_(report::PrintableTapeText(label)),
      drawing_(enabled && StandardErrorIsTerminal()),
      started_(Clock::now()) {}

ProgressBar::~ProgressBar() {
  Clear();
}

void ProgressBar::Restart(std::string label) {
  Clear();
  label_ = report::PrintableTapeText(label);
  blocks_ = 0;
  started_ = Clock::now();
}

void ProgressBar::Clear() {
  if (drawing_ && shown_) Draw(kWipe);
  shown_ = false;
}

void ProgressBar::Update(double fraction) {
  if (!drawing_) return;
  const Clock::time_point now = Clock::now();
  if (shown_ && now - lastDrawn_ < kRedrawEvery) return;
  lastDrawn_ = now;
  const double elapsed = std::chrono::duration<double>(now - started_).count();
  Draw(kWipe + ProgressLine(fraction, elapsed, blocks_, label_, TerminalColumns(), ticks_++));
  shown_ = true;
}

void ProgressBar::Draw(const std::string& line) {
  // A bar is no message: when the terminal refuses it, it is simply not drawn.
  if (::write(STDERR_FILENO, line.data(), line.size()) < 0) drawing_ = false;
}

}  // namespace cli

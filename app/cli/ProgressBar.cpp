/*
 * Draws one status line on standard error, redrawing it in place. Update is the path data takes:
 * it measures the time since started_, has ProgressLine lay out the text for the current terminal
 * width, and hands the result to Draw after a wipe. Clear and Update share shown_, which records
 * whether a line stands on the terminal, so other output has to be preceded by Clear.
 */
#include "ProgressBar.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "StandardStreams.h"
#include "TapeText.h"
#include "TerminalLine.h"

namespace cli {
namespace {

constexpr int kNarrowestBar = 10;
// Often enough to look alive, seldom enough to cost nothing.
constexpr auto kRedrawEvery = std::chrono::milliseconds(100);

}  // namespace

std::string ProgressLine(double fraction, double elapsedSeconds, std::size_t blocks,
                         const std::string& label, int columns, unsigned spinnerTurn) {
  const int room = std::max(columns - 1, 1);
  const std::string found = report::Plural(blocks, "block", "blocks");
  const std::string named = "  " + label;
  if (fraction <= 0) {
    static constexpr char kSpinner[] = {'|', '/', '-', '\\'};
    return FitColumns(std::string(1, kSpinner[spinnerTurn % 4]) + " " + ClockText(elapsedSeconds) +
                          " elapsed  " + found + named,
                      room);
  }
  fraction = std::min(fraction, 1.0);
  // The time left assumes the pace so far holds: 10 seconds gone at fraction 0.25 gives 10 * 0.75
  // / 0.25 = 30 seconds. The branch for fraction <= 0 has returned by now, so the division has no
  // zero divisor.
  const double left = elapsedSeconds * (1 - fraction) / fraction;
  char percent[16];
  std::snprintf(percent, sizeof percent, "%3d%%", static_cast<int>(fraction * 100));
  const std::string facts = std::string(percent) + " " + ClockText(elapsedSeconds) + " elapsed, " +
                            ClockText(left) + " left  " + found;
  // "[", "] " around the bar; the label only where the bar keeps its narrowest width, and in a
  // narrow terminal the words said shorter before the bar goes.
  const std::string shorter = std::string(percent) + " " + ClockText(elapsedSeconds) + ", " +
                              ClockText(left) + " left  " + found;
  // The 3 is the bracket pair and the space after it. With them, bar, words and label add up to
  // exactly room.
  const bool roomy = room - static_cast<int>(facts.size()) - 3 >= kNarrowestBar;
  const std::string& words = roomy ? facts : shorter;
  int width = room - static_cast<int>(words.size()) - 3;
  std::string tail = words;
  if (width - static_cast<int>(named.size()) >= kNarrowestBar) {
    width -= static_cast<int>(named.size());
    tail += named;
  }
  if (width < kNarrowestBar) return FitColumns(facts, room);  // no bar: the words in full
  const int filled = static_cast<int>(fraction * width);
  std::string line = "[";
  line.append(static_cast<std::size_t>(filled), '#');
  line.append(static_cast<std::size_t>(width - filled), ' ');
  line.append("] ").append(tail);
  return FitColumns(line, room);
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
  // Nothing is written unless a bar stands there, so calling this before each listing line costs
  // no terminal output.
  if (drawing_ && shown_) Draw(kWipe);
  shown_ = false;
}

void ProgressBar::Update(double fraction) {
  if (!drawing_) return;
  const Clock::time_point now = Clock::now();
  // After Clear shown_ is false, so the next Update draws at once, even within the 100
  // milliseconds.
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

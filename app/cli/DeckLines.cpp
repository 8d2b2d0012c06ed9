#include "DeckLines.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "StandardStreams.h"
#include "TapeText.h"
#include "TerminalLine.h"

namespace cli {
namespace {

constexpr auto kRedrawEvery = std::chrono::milliseconds(100);
// The meter's scale: its empty end, in dBFS; its full end is 0.
constexpr double kMeterFloorDbfs = -60.0;
constexpr int kMeterCells = 10;

// At most a column short of the width: a line that fills the last column wraps on some terminals.
std::string Cut(const std::string& text, int columns) {
  return FitColumns(text, std::max(columns - 1, 1));
}

std::string Meter(double dbfs) {
  const double fraction = std::clamp((dbfs - kMeterFloorDbfs) / -kMeterFloorDbfs, 0.0, 1.0);
  const int full = static_cast<int>(std::lround(fraction * kMeterCells));
  char level[16];
  std::snprintf(level, sizeof level, "%4.0f dB", std::max(dbfs, kMeterFloorDbfs));
  return std::string(level) + " [" + std::string(static_cast<std::size_t>(full), '#') +
         std::string(static_cast<std::size_t>(kMeterCells - full), ' ') + "]";
}

}  // namespace

LiveLine::LiveLine(bool enabled) : drawing_(enabled && StandardErrorIsTerminal()) {}

LiveLine::~LiveLine() {
  Clear();
}

int LiveLine::Columns() const {
  return TerminalColumns();
}

void LiveLine::Show(const std::string& text) {
  if (!drawing_) return;
  const Clock::time_point now = Clock::now();
  if (shown_ && now - lastDrawn_ < kRedrawEvery) return;
  lastDrawn_ = now;
  shown_ = true;
  // A line that cannot be drawn is no failure of the command: the next one tries again.
  const std::string line = kWipe + text;
  [[maybe_unused]] const ssize_t put = ::write(STDERR_FILENO, line.data(), line.size());
}

void LiveLine::Clear() {
  if (!shown_) return;
  shown_ = false;
  [[maybe_unused]] const ssize_t put = ::write(STDERR_FILENO, kWipe, sizeof kWipe - 1);
}

std::string MeterLine(const deck::InputLevel& level, int columns) {
  std::string line = ClockText(level.seconds);
  const std::size_t channels = level.peaksDbfs.size();
  for (std::size_t c = 0; c < channels; ++c) {
    line += channels == 2 ? (c == 0 ? "  L " : "  R ") : "  ";
    line += Meter(level.peaksDbfs[c]);
  }
  line += level.tapeSignal ? "  tape signal" : "  no tape signal";
  line += "  " + report::Plural(level.blocks, "block", "blocks");
  return Cut(line, columns);
}

std::string PlayLine(const deck::PlayProgress& progress, int columns) {
  return Cut("block " + std::to_string(progress.block) + " of " + std::to_string(progress.blocks) +
                 "  " + ClockText(progress.secondsLeft) + " left",
             columns);
}

}  // namespace cli

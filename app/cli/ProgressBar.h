// A progress bar on standard error while a recording is decoded, drawn only when standard error
// is a terminal (a script's log gets none of it): one line rewritten in place, as wide as the
// terminal is now, with the time gone, an estimate of the time left and the blocks found so
// far. Wiped when the work ends, and before any other line is written to the terminal.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace cli {

class ProgressBar {
 public:
  // Draws nothing unless enabled and standard error is a terminal.
  ProgressBar(std::string label, bool enabled);
  ~ProgressBar();
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  // fraction 0 to 1; 0 throughout when the length is unknown (a pipe), which shows a spinner.
  void Update(double fraction);
  // Another recording: the clock and the count start again.
  void Restart(std::string label);
  void BlockFound() { ++blocks_; }
  // Wipes the bar, so that a line can be written; the next Update draws it again.
  void Clear();

 private:
  using Clock = std::chrono::steady_clock;
  void Draw(const std::string& line);

  std::string label_;
  bool drawing_ = false;
  bool shown_ = false;
  std::size_t blocks_ = 0;
  unsigned ticks_ = 0;
  Clock::time_point started_;
  Clock::time_point lastDrawn_;
};

// The bar's line for a terminal columns wide: never wider than columns - 1, so that the
// terminal never wraps it. fraction <= 0: the length is unknown. Exposed for tests.
std::string ProgressLine(double fraction, double elapsedSeconds, std::size_t blocks,
                         const std::string& label, int columns, unsigned spinnerTurn);

}  // namespace cli

// The one line a deck command keeps on a terminal while it runs: the level meter of record and
// the progress of play, rewritten in place on standard error, only when that is a terminal (a
// script's log gets none of it), and wiped before any other line is written.
#pragma once

#include <chrono>
#include <string>

#include "PlayTape.h"
#include "RecordTape.h"

namespace cli {

class LiveLine {
 public:
  // Draws nothing unless enabled and standard error is a terminal.
  explicit LiveLine(bool enabled);
  ~LiveLine();
  LiveLine(const LiveLine&) = delete;
  LiveLine& operator=(const LiveLine&) = delete;

  bool Drawing() const { return drawing_; }
  // Shows text (made by one of the functions below for the width) unless it was redrawn a
  // moment ago.
  void Show(const std::string& text);
  void Clear();
  // The terminal's width now.
  int Columns() const;

 private:
  using Clock = std::chrono::steady_clock;
  bool drawing_ = false;
  bool shown_ = false;
  Clock::time_point lastDrawn_;
};

// "  0:12  L -12 dB [#######   ]  R -40 dB [#         ]  tape signal  3 blocks", never wider
// than columns - 1.
std::string MeterLine(const deck::InputLevel& level, int columns);

// "block 3 of 7  0:41 left", never wider than columns - 1.
std::string PlayLine(const deck::PlayProgress& progress, int columns);

}  // namespace cli

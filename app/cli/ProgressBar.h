// A progress bar on standard error while a recording is decoded, drawn only when standard error
// is a terminal (a script's log gets none of it) and wiped when the work ends.
#pragma once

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

 private:
  void Draw(const std::string& line);

  std::string label_;
  bool drawing_ = false;
  int lastShown_ = -1;
  unsigned ticks_ = 0;
};

}  // namespace cli

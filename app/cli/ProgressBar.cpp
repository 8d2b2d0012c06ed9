#include "ProgressBar.h"

#include <unistd.h>

#include <algorithm>
#include <utility>

#include "StandardStreams.h"

namespace cli {
namespace {

constexpr int kWidth = 30;

}  // namespace

ProgressBar::ProgressBar(std::string label, bool enabled)
    : label_(std::move(label)), drawing_(enabled && StandardErrorIsTerminal()) {}

ProgressBar::~ProgressBar() {
  if (drawing_ && lastShown_ >= 0) Draw("\r\033[K");
}

void ProgressBar::Update(double fraction) {
  if (!drawing_) return;
  if (fraction <= 0) {
    // Unknown length: a turn of the spinner every so many calls.
    if (ticks_++ % 16 != 0) return;
    static constexpr char kSpinner[] = {'|', '/', '-', '\\'};
    lastShown_ = 0;
    Draw(std::string("\r\033[K") + kSpinner[(ticks_ / 16) % 4] + " " + label_);
    return;
  }
  const int percent = static_cast<int>(std::clamp(fraction, 0.0, 1.0) * 100);
  if (percent == lastShown_) return;
  lastShown_ = percent;
  const int filled = percent * kWidth / 100;
  Draw("\r\033[K[" + std::string(static_cast<std::size_t>(filled), '#') +
       std::string(static_cast<std::size_t>(kWidth - filled), ' ') + "] " +
       std::to_string(percent) + "% " + label_);
}

void ProgressBar::Draw(const std::string& line) {
  // A bar is no message: when the terminal refuses it, it is simply not drawn.
  if (::write(STDERR_FILENO, line.data(), line.size()) < 0) drawing_ = false;
}

}  // namespace cli

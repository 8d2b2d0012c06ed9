/*
 * Counts how often each channel rises through the floor in consecutive windows of 50 ms, and takes
 * a window for signal when a count fits the tape's tones; one such channel is enough. Feed may be
 * given pieces of any number of whole frames, since the open window and each channel's side of the
 * floor carry over between calls. Signal in a window still open is not reported until that window
 * closes.
 */
#include "TapeSignalWatch.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include "Signal.h"

namespace deck {
namespace {

constexpr double kWindowSeconds = 0.05;
// The floor a swing must cross, both ways: -40 dBFS, well above a deck's hiss at a sane level.
constexpr int kFloor = 328;
// The tones' cycles may come this much slower or faster (a deck's speed, frames that mix both).
constexpr double kSlowest = 0.65;
constexpr double kFastest = 1.4;
constexpr double kFullScale = 32768.0;

}  // namespace

TapeSignalWatch::TapeSignalWatch(std::int32_t rate, int channels)
    : channels_(static_cast<std::size_t>(channels)),
      windowFrames_(static_cast<std::uint64_t>(std::max(1.0, std::round(rate * kWindowSeconds)))),
      fewestCycles_(static_cast<int>(tape::kLongCycleHz * kSlowest * kWindowSeconds)),
      mostCycles_(static_cast<int>(std::ceil(tape::kShortCycleHz * kFastest * kWindowSeconds))) {
  if (rate <= 0 || channels <= 0)
    throw std::invalid_argument("TapeSignalWatch: no rate or channel");
}

void TapeSignalWatch::Feed(std::span<const std::int16_t> interleaved) {
  const std::size_t width = channels_.size();
  for (std::size_t at = 0; at + width <= interleaved.size(); at += width) {
    for (std::size_t c = 0; c < width; ++c) {
      Channel& channel = channels_[c];
      const int value = interleaved[at + c];
      channel.peak = std::max(channel.peak, std::abs(value));
      // A rise counts only after a swing to the other side: from low, 500, 100, 500 is one cycle,
      // and 500, -500, 500 is two.
      if (!channel.high && value > kFloor) {
        channel.high = true;
        ++channel.cycles;
      } else if (channel.high && value < -kFloor) {
        channel.high = false;
      }
    }
    ++frames_;
    if (++inWindow_ == windowFrames_) CloseWindow();
  }
}

void TapeSignalWatch::CloseWindow() {
  for (Channel& channel : channels_) {
    if (channel.cycles >= fewestCycles_ && channel.cycles <= mostCycles_) {
      signalSeen_ = true;
      signalEnd_ = frames_;
    }
    // The side of the floor is kept, so a swing that spans two windows is not counted twice.
    channel.cycles = 0;
  }
  inWindow_ = 0;
}

std::vector<double> TapeSignalWatch::TakePeaksDbfs() {
  std::vector<double> peaks;
  for (Channel& channel : channels_) {
    peaks.push_back(channel.peak == 0
                        ? kSilentDbfs
                        : std::max(kSilentDbfs, 20.0 * std::log10(channel.peak / kFullScale)));
    channel.peak = 0;
  }
  return peaks;
}

}  // namespace deck

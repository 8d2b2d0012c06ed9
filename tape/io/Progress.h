// How far a conversion has come, for a caller that shows it and may stop the run. The callback
// gets the fraction done (0 to 1; 0 while the source's length is not known) and stops the run by
// throwing: the throw unwinds the conversion, whose destination is still under its temporary
// name, so the destination stays as it was.
//
// A conversion reports after every piece of work (a block, a chunk), but the callback runs only
// when the fraction has moved by a step or kRecheckInterval has passed since it last ran, so a
// report costs a compare and a clock read, and a stop is seen soon also where the length is not
// known; while a slow source has nothing to read it runs at FileStream's wait interval with the
// same fraction. An empty Progress reports nothing.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <utility>

namespace tape {

class Progress {
 public:
  using Callback = std::function<void(double fraction)>;

  static constexpr int kSteps = 1000;
  static constexpr std::chrono::milliseconds kRecheckInterval{100};

  Progress() = default;
  explicit Progress(Callback callback) : callback_(std::move(callback)) {}

  explicit operator bool() const { return static_cast<bool>(callback_); }

  // The next pass covers [from, from + share) of the whole run.
  void Pass(double from, double share) {
    from_ = from;
    share_ = share;
  }
  // The pass has read done bytes of total; a total of 0 is not known.
  void Read(std::uint64_t done, std::uint64_t total) {
    if (!callback_) return;
    const double fraction =
        total == 0 ? from_
                   : from_ + share_ * static_cast<double>(done) / static_cast<double>(total);
    const int step = static_cast<int>(fraction * kSteps);
    const Clock::time_point now = Clock::now();
    if (step == step_ && now - last_ < kRecheckInterval) return;
    step_ = step;
    last_ = now;
    fraction_ = fraction;
    callback_(fraction);
  }
  // The run is waiting for a slow source: the callback's chance to stop it.
  void Waiting() const {
    if (callback_) callback_(fraction_);
  }

 private:
  using Clock = std::chrono::steady_clock;

  Callback callback_;
  double from_ = 0;
  double share_ = 1;
  int step_ = -1;
  double fraction_ = 0;
  Clock::time_point last_;
};

}  // namespace tape

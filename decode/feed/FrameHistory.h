// The last few seconds of a recording as the candidate streams read it (each channel averaged
// to the reading rate, with its peaks where a step holds several samples), so that a block the
// chosen stream failed can be read again from the others without holding the whole recording.
// Its size is fixed when made: memory is the same for one minute and for sixty. The next frames
// can be written while those held are read elsewhere: staged, then published.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace decode {

class FrameHistory {
 public:
  // Holds at least capacity frames of channels values each, a whole number of units; peaks are
  // kept only when withPeaks.
  FrameHistory(std::size_t channels, std::size_t capacity, std::size_t unit, bool withPeaks);

  struct Frames {
    float* values;
    float* peaks;  // null without peaks
  };
  // Room for the next n frames after those staged, to be written in place. Until published they
  // are not held: Read does not see them, and they overwrite none of the frames held, which the
  // ring has two units to spare for. At most two units at a time; a run of frames that does not
  // cross a multiple of unit never wraps, which the caller keeps to.
  Frames Stage(std::size_t n);
  // The oldest n frames staged are the newest held.
  void Publish(std::size_t n);

  // Frames held: from Begin() to End(), counted from the first ever appended.
  std::uint64_t Begin() const { return end_ - held_; }
  std::uint64_t End() const { return end_; }
  // ... and where the frames staged end.
  std::uint64_t StagedEnd() const { return end_ + staged_; }

  // The frames from `from` (at least Begin()) on, as one contiguous run: at most max of them,
  // fewer where the ring wraps. peaks is null without peaks.
  std::size_t Read(std::uint64_t from, std::size_t max, const float*& values,
                   const float*& peaks) const;

 private:
  std::size_t channels_;
  std::size_t unit_;
  std::size_t capacity_;  // frames held at most
  std::size_t ring_;      // ... and room for those staged
  bool withPeaks_;
  std::vector<float> values_;
  std::vector<float> peaks_;
  std::uint64_t end_ = 0;
  std::size_t held_ = 0;
  std::size_t staged_ = 0;
};

}  // namespace decode

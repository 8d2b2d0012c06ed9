// The input cut into slices and staged in the history: a caller's chunks of interleaved frames,
// of any size, become slices of whole steps of whole frames, each ending at a multiple of the
// slice length (so the result is the same however the input is chunked), tamed into the
// history and handed to the reader. While the reader reads one slice, the worker finds the
// streams' edges in the next, and the slice after that is tamed by whichever thread is free.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "feed/FrameHistory.h"
#include "feed/SliceTaming.h"
#include "feed/SliceWorker.h"

namespace decode {

// What reads the slices: the candidate streams, through the decoder that holds them.
class SliceReader {
 public:
  virtual ~SliceReader() = default;
  // Whether the two channels of a stereo recording have been the same so far.
  virtual bool ChannelsOne() const = 0;
  // A whole slice in three parts: its edges found (on the worker, which stops where stop is
  // set), made the ones to read (found now where they were not found ahead), and read.
  virtual void FindEdges(const TamedSlice& slice, const std::atomic<bool>& stop) = 0;
  virtual void Ready(const TamedSlice& slice) = 0;
  virtual void ReadReady() = 0;
  // ... or, where the channels part within it, the frames before, the parting at reduced
  // frame at, and the frames after.
  virtual void Read(const float* values, const float* peaks, std::size_t n) = 0;
  virtual void Part(std::uint64_t at) = 0;
  // The frames read so far end at a multiple of the slice length: the place for decisions.
  virtual void Decide() = 0;
};

class SliceFeeder {
 public:
  // The history is the decoder's, sized for width values a frame, step frames a reduced one and
  // slice reduced frames a slice. reader outlives the feeder.
  SliceFeeder(FrameHistory& history, std::size_t width, int step, std::size_t slice,
              SliceWorker::Where where, SliceReader& reader);
  SliceFeeder(const SliceFeeder&) = delete;
  SliceFeeder& operator=(const SliceFeeder&) = delete;

  // Every slice of these values is read before it returns, so that a caller who feeds a live
  // recording sees each block as soon as its frames are in; frames cut by the end wait.
  void Feed(std::span<const float> values);
  // Frames short of a whole step are too few to read, but they were seen.
  void Finish();
  // Before any stream is made, replaced or dropped: the worker finds no more edges ahead; the
  // streams it did not come to find their edges when they read those frames.
  void StopAhead();

  // Frames of the recording read, and (after Finish) seen.
  std::uint64_t Frames() const { return frames_; }

 private:
  void Steps(const float* in, std::size_t steps);
  TamingShape Shape() const;
  // Room in the history for the next slice of the input, or as much of it as there is: in and
  // steps move past it.
  TamedSlice StageSlice(const float*& in, std::size_t& steps);
  TamedSlice TamedNow(const float*& in, std::size_t& steps);
  // Reads the first slice waiting, with the next slice's edges found and the one after it (from
  // in, where steps are left) tamed alongside.
  void ReadFirst(const float*& in, std::size_t& steps);
  void ReadParting(const TamedSlice& slice);
  // The worker's job: the streams' edges of the slice ahead, then the slice after it tamed,
  // where there is one and the caller has not begun to tame it.
  void FindAhead();
  // Tames pieces of the slice after the next, as long as the other thread has not begun them.
  void ClaimTaming();
  // The worker begins to find the edges of slice, and to tame taming where there is one.
  void FindAheadOf(const TamedSlice& slice, TamedSlice* taming);
  // Without a thread for the worker, finding edges ahead would only take the slices out of
  // the order in which their frames are still in the cache.
  bool Alongside() const { return worker_.Place() == SliceWorker::Where::Alongside; }

  FrameHistory& history_;
  SliceReader& reader_;
  std::size_t width_;
  std::size_t step_;
  std::size_t slice_;
  std::uint64_t frames_ = 0;
  std::vector<float> partial_;  // values of a step cut by a chunk boundary
  // The slice whose edges the worker finds while the streams read the one before it, and the
  // one it tames.
  TamedSlice ahead_;
  TamedSlice* taming_ = nullptr;
  // The slices tamed and not yet read, within a call of Feed: the first, and the next.
  std::optional<TamedSlice> first_;
  std::optional<TamedSlice> next_;
  // The next piece to tame, counted up by whichever thread, the caller or the worker, is free:
  // the one whose part of the slice took less time tames more of the next.
  std::atomic<std::size_t> tamingNext_{0};
  std::atomic<bool> stopAhead_{false};
  // Last, so that it is gone, its job done, before anything the job reads.
  SliceWorker worker_;
};

}  // namespace decode

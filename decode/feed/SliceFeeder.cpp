/*
 * Cuts the input into slices and runs them through a short pipeline: while the reader reads
 * first_, the worker finds edges in next_, and both threads tame the slice after it. Feed passes
 * whole steps to Steps, which empties the pipeline before returning. The threads share ahead_,
 * taming_ and the piece counter, which are set before the worker starts; taming_ is taken back
 * only after Wait.
 */
#include "feed/SliceFeeder.h"

#include <algorithm>
#include <utility>

namespace decode {

SliceFeeder::SliceFeeder(FrameHistory& history, std::size_t width, int step, std::size_t slice,
                         SliceWorker::Where where, SliceReader& reader)
    : history_(history),
      reader_(reader),
      width_(width),
      step_(static_cast<std::size_t>(step)),
      slice_(slice),
      worker_(where, [this] { FindAhead(); }) {}

TamingShape SliceFeeder::Shape() const {
  return {width_, step_, reader_.ChannelsOne()};
}

void SliceFeeder::Feed(std::span<const float> values) {
  // Slices hold whole steps of whole frames; what is left waits for the next values.
  const std::size_t group = width_ * step_;
  if (!partial_.empty()) {
    // With groups of 4 values, a chunk of 6 leaves 2 waiting; a next chunk of 5 gives 2 to
    // complete them and leaves 3.
    const std::size_t take = std::min(group - partial_.size(), values.size());
    partial_.insert(partial_.end(), values.begin(), values.begin() + take);
    values = values.subspan(take);
    if (partial_.size() < group) return;
    Steps(partial_.data(), 1);
    // Steps leaves no slice waiting, so none still points into partial_.
    partial_.clear();
  }
  const std::size_t groups = values.size() / group;
  Steps(values.data(), groups);
  partial_.assign(values.begin() + groups * group, values.end());
}

void SliceFeeder::Finish() {
  frames_ += partial_.size() / width_;
  partial_.clear();
}

void SliceFeeder::Steps(const float* in, std::size_t steps) {
  // Each slice is tamed into the history, staged, and read once the next is tamed too.
  while (steps > 0 || first_) {
    if (!first_) {
      first_ = TamedNow(in, steps);
      // A slice in which the channels part gets no edges ahead, as the streams change within it.
      if (Alongside() && steps > 0 && first_->same == first_->m) {
        // The first slice's edges are found ahead too, while both threads tame the next.
        next_ = StageSlice(in, steps);
        FindAheadOf(*first_, &*next_);
        ClaimTaming();
        worker_.Wait();
        JoinPieces(*std::exchange(taming_, nullptr));
      }
    } else if (!next_ && steps > 0) {
      next_ = TamedNow(in, steps);
    } else {
      ReadFirst(in, steps);
    }
  }
}

TamedSlice SliceFeeder::TamedNow(const float*& in, std::size_t& steps) {
  TamedSlice slice = StageSlice(in, steps);
  TameSlice(slice, Shape());
  return slice;
}

TamedSlice SliceFeeder::StageSlice(const float*& in, std::size_t& steps) {
  TamedSlice slice;
  slice.in = in;
  // Counted from the staged end, since earlier slices may still be unpublished. With slices of
  // 256, one starting at 1000 has room for 24 frames and ends at 1024.
  slice.at = history_.StagedEnd();
  const std::size_t room = slice_ - static_cast<std::size_t>(slice.at % slice_);
  slice.m = std::min(room, steps);
  const FrameHistory::Frames into = history_.Stage(slice.m);
  slice.values = into.values;
  slice.peaks = into.peaks;
  in += slice.m * width_ * step_;
  steps -= slice.m;
  return slice;
}

void SliceFeeder::ReadFirst(const float*& in, std::size_t& steps) {
  TamedSlice slice = *first_;
  // Publishing first frees a staged unit, so that next_ and the slice after it are the only ones
  // staged.
  history_.Publish(slice.m);
  // Tamed before the channels parted, the slice is apart throughout.
  if (!reader_.ChannelsOne()) slice.same = slice.m;
  std::optional<TamedSlice> after;
  if (slice.same < slice.m) {
    // Where the channels part, the slice is read on its own, as the streams change within it.
    ReadParting(slice);
  } else {
    reader_.Ready(slice);
    if (steps > 0) after = StageSlice(in, steps);
    if (Alongside() && next_ && next_->same == next_->m) {
      FindAheadOf(*next_, after ? &*after : nullptr);
    } else if (after) {
      TameSlice(*after, Shape());
    }
    reader_.ReadReady();
  }
  frames_ += slice.m * step_;
  // A slice cut short by the end of a chunk brings no decision; the one that completes it does.
  if (history_.End() % slice_ == 0) reader_.Decide();
  ClaimTaming();
  // taming_ points at the local after, so both threads must be done and the pieces joined before
  // it moves into next_.
  worker_.Wait();
  if (taming_) JoinPieces(*std::exchange(taming_, nullptr));
  if (!after && steps > 0 && next_) after = TamedNow(in, steps);
  first_ = std::exchange(next_, after);
}

void SliceFeeder::ReadParting(const TamedSlice& slice) {
  const std::size_t width = width_;
  if (slice.same > 0) reader_.Read(slice.values, slice.peaks, slice.same);
  reader_.Part(slice.at + slice.same);
  if (slice.m > slice.same) {
    reader_.Read(slice.values + slice.same * width,
                 slice.peaks ? slice.peaks + slice.same * width : nullptr, slice.m - slice.same);
  }
}

void SliceFeeder::FindAhead() {
  reader_.FindEdges(ahead_, stopAhead_);
  ClaimTaming();
}

void SliceFeeder::ClaimTaming() {
  if (!taming_) return;
  for (;;) {
    // Each number goes to one thread only, so no piece is tamed twice.
    const std::size_t piece = tamingNext_.fetch_add(1, std::memory_order_relaxed);
    if (piece >= kTamingPieces) return;
    TamePiece(*taming_, piece, Shape());
  }
}

void SliceFeeder::FindAheadOf(const TamedSlice& slice, TamedSlice* taming) {
  ahead_ = slice;
  taming_ = taming;
  tamingNext_.store(0, std::memory_order_relaxed);
  stopAhead_.store(false, std::memory_order_relaxed);
  worker_.Start();
}

void SliceFeeder::StopAhead() {
  // The flag only cuts the edge finding short; the worker still tames what is left, and Wait
  // returns once it is done.
  stopAhead_.store(true, std::memory_order_relaxed);
  worker_.Wait();
}

}  // namespace decode

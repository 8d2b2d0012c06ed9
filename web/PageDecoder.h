// One recording decoded as the page feeds it: float frames written into the decoder's own input
// buffer (so the page's reader converts samples straight into it), fed a chunk at a time, the
// blocks handed on as they settle. Files, sound cards and the browser's codecs stay on the
// page's side.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "DecodeResult.h"
#include "LevelOverview.h"
#include "RecordingDecoder.h"
#include "SampleLayout.h"

namespace web {

class PageDecoder {
 public:
  // Throws std::invalid_argument for a rate or channel count the decoder does not take.
  explicit PageDecoder(RecordingInfo info);

  // Room for frames frames, interleaved, valid until the next call.
  std::span<float> Input(std::size_t frames);
  // Decodes the first frames frames of Input.
  void Feed(std::size_t frames);
  // Room for bytes bytes of a file's sample data, valid until the next call.
  std::span<std::uint8_t> RawInput(std::size_t bytes);
  // Converts the first units units (frames, or blocks of frames) of RawInput, laid out as
  // layout says, and decodes them.
  void FeedRaw(const SampleLayout& layout, std::size_t units);
  void Finish();

  // The blocks settled since the last call, in tape order.
  std::vector<decode::DecodedBlock> NewBlocks();
  // Everything found so far; the overview only after Finish.
  const TakeResult& Result() const { return result_; }
  const convert::LevelOverview& Overview() const { return overview_.Overview(); }

 private:
  void Collect();

  std::size_t channels_;
  decode::RecordingDecoder decoder_;
  convert::LevelOverviewBuilder overview_;
  std::vector<float> input_;
  std::vector<std::uint8_t> raw_;
  std::uint64_t frames_ = 0;
  std::size_t handedOn_ = 0;
  TakeResult result_;
};

}  // namespace web

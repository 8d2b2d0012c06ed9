/*
 * Holds a tape image in memory and turns its blocks into 16-bit samples on demand. The constructor
 * splits the image once; Begin then sets up a synthesiser, and repeated calls to Next push its
 * output into pending_, which grows until the caller clears it.
 */
#include "PageTape.h"

#include <algorithm>
#include <string>
#include <utility>

#include "Errors.h"
#include "WaveLength.h"

namespace web {

// The image is moved into the member before it is viewed, because tape_ is a span and owns no
// bytes.
PageTape::PageTape(std::vector<std::uint8_t> image) : image_(std::move(image)) {
  const tape::TapeImageView view = tape::ViewTapeImage(image_);
  if (view.layout == tape::ImageLayout::CasHeaderCut) {
    throw tape::Error("Its .cas header is cut short after " + std::to_string(image_.size()) +
                      " of 16 bytes");
  }
  layout_ = view.layout;
  tape_ = view.blocks;
  blocks_ = tape::SplitBlocks(tape_);
  if (blocks_.empty()) throw tape::Error("It holds no tape block");
}

tape::WaveHeaderBytes PageTape::WaveHeader(std::int32_t rate, bool fixChecksum) const {
  tape::CheckSampleRate(rate);
  const std::uint64_t samples = tape::SynthesisedSamples(tape_, rate, fixChecksum);
  if (samples > tape::kMaxWaveSamples) {
    throw tape::Error(
        "Its recording would be larger than the 4 GiB that a WAVE header can describe");
  }
  // Two bytes per sample: 1000 samples give 44 + 2000 = 2044 bytes.
  return tape::WaveHeader(static_cast<std::uint32_t>(rate), tape::kWaveHeaderSize + 2 * samples);
}

void PageTape::Begin(std::int32_t rate, std::size_t first, bool fixChecksum) {
  pending_.clear();
  // The callback captures this, so the object must not move while a signal is under way.
  synthesiser_ =
      std::make_unique<tape::Synthesiser>(rate, [this](const std::uint8_t* data, std::size_t size) {
        pending_.insert(pending_.end(), data, data + size);
      });
  // A start past the end is clamped, so the first Next goes straight to finishing.
  next_ = std::min(first, blocks_.size());
  fixChecksum_ = fixChecksum;
}

bool PageTape::Next() {
  if (!synthesiser_ || next_ > blocks_.size()) return false;
  // With two blocks from the start, Next returns true, true, then false after Finish; moving next_
  // one further keeps later calls from finishing twice.
  if (next_ == blocks_.size()) {
    synthesiser_->Finish();
    ++next_;  // finished: nothing more comes
    return false;
  }
  const tape::BlockView& block = blocks_[next_++];
  synthesiser_->Block(block.bytes.data(), block.bytes.size(), fixChecksum_);
  return true;
}

}  // namespace web

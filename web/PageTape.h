// A tape image dropped on the page, from memory: its blocks listed, and its signal synthesised a
// block at a time by the same synthesiser as `tallowin encode`, so the page can write a WAVE
// file or play it without holding the whole signal at once.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "M5Format.h"
#include "Synthesiser.h"
#include "TapeImage.h"
#include "WaveHeader.h"

namespace web {

class PageTape {
 public:
  // Throws tape::Error for a ".cas" whose header is cut short or a tape without blocks.
  explicit PageTape(std::vector<std::uint8_t> image);

  tape::ImageLayout Layout() const { return layout_; }
  const std::vector<tape::BlockView>& Blocks() const { return blocks_; }

  // The 44-byte header of the WAVE that `tallowin encode` writes at rate; throws tape::Error
  // for a rate outside what a WAVE holds or a signal its header cannot describe.
  tape::WaveHeaderBytes WaveHeader(std::int32_t rate, bool fixChecksum) const;

  // Starts a signal at rate from block first (counted from 0) on.
  void Begin(std::int32_t rate, std::size_t first, bool fixChecksum);
  // Synthesises the next block; false once every block is done (the last samples are then
  // handed out). The samples made so far, little-endian 16-bit, wait in Pending.
  bool Next();
  std::span<const std::uint8_t> Pending() const { return pending_; }
  void ClearPending() { pending_.clear(); }
  std::uint64_t Samples() const { return synthesiser_ ? synthesiser_->Samples() : 0; }

 private:
  std::vector<std::uint8_t> image_;
  tape::ImageLayout layout_ = tape::ImageLayout::M5;
  std::span<const std::uint8_t> tape_;
  std::vector<tape::BlockView> blocks_;
  std::unique_ptr<tape::Synthesiser> synthesiser_;
  std::size_t next_ = 0;
  bool fixChecksum_ = true;
  std::vector<std::uint8_t> pending_;
};

}  // namespace web

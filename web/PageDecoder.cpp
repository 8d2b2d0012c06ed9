/*
 * Passes a recording's samples, given as floats or as raw bytes converted in steps, to both the
 * decoder and the overview, and gathers what is found into one take result. The caller asks for a
 * buffer, fills it and then feeds the same count; NewBlocks can be called between feeds, and
 * Finish comes last.
 */
#include "PageDecoder.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace web {
namespace {

// Frames converted and decoded at a time from a file's bytes: a slice of a file is several MiB,
// and its floats, made a little at a time, are decoded while they are still in the cache.
constexpr std::size_t kConvertFrames = 16384;

decode::DecoderOptions OptionsFor(const RecordingInfo& info) {
  decode::DecoderOptions options;
  options.sampleRate = info.format.sampleRate;
  options.channels = info.format.channels;
  return options;
}

}  // namespace

// The initializers read info.format, so it is moved into the result only afterwards, in the body.
PageDecoder::PageDecoder(RecordingInfo info)
    : channels_(static_cast<std::size_t>(info.format.channels)),
      decoder_(OptionsFor(info)),
      overview_(info.format.channels, info.format.sampleRate) {
  result_.file = std::move(info.file);
  result_.outcome.recording = std::move(info.format);
}

std::span<float> PageDecoder::Input(std::size_t frames) {
  // The buffer only grows, and growing can move it, so a span from an earlier call must not be
  // kept.
  if (input_.size() < frames * channels_) input_.resize(frames * channels_);
  return {input_.data(), frames * channels_};
}

void PageDecoder::Feed(std::size_t frames) {
  const std::span<const float> read(input_.data(), frames * channels_);
  decoder_.Feed(read);
  overview_.Feed(read);
  frames_ += frames;
  Collect();
}

std::span<std::uint8_t> PageDecoder::RawInput(std::size_t bytes) {
  if (raw_.size() < bytes) raw_.resize(bytes);
  return {raw_.data(), bytes};
}

void PageDecoder::FeedRaw(const SampleLayout& layout, std::size_t units) {
  const std::size_t unitBytes = layout.UnitBytes(channels_);
  const std::size_t unitFrames = layout.UnitFrames();
  if (unitBytes == 0 || unitFrames == 0) throw std::invalid_argument("Its blocks hold nothing");
  units = std::min(units, raw_.size() / unitBytes);
  // Steps are whole units: blocks of 505 frames go 16384 / 505 = 32 at a time, and a block above
  // 16384 frames goes alone.
  const std::size_t step = std::max<std::size_t>(1, kConvertFrames / unitFrames);
  for (std::size_t at = 0; at < units; at += step) {
    const std::size_t n = std::min(step, units - at);
    const std::span<float> values = Input(n * unitFrames);
    ConvertSamples(layout, channels_,
                   std::span<const std::uint8_t>(raw_).subspan(at * unitBytes, n * unitBytes),
                   values);
    decoder_.Feed(values);
    overview_.Feed(values);
  }
  frames_ += units * unitFrames;
  Collect();
}

void PageDecoder::Finish() {
  decoder_.Finish();
  Collect();
  result_.outcome.overview = overview_.Overview();
}

void PageDecoder::Collect() {
  // Bytes and all: the page writes the tape from them.
  convert::TakeSettled(decoder_, result_.outcome, convert::KeepBlocks::All);
  result_.outcome.seconds = double(frames_) / result_.outcome.recording.sampleRate;
}

std::vector<decode::DecodedBlock> PageDecoder::NewBlocks() {
  const std::vector<decode::DecodedBlock>& found = result_.outcome.blocks;
  // Copies only what was found since the last call: with 5 blocks found and 3 handed on, the last
  // two. A repeated call with nothing new returns an empty list.
  std::vector<decode::DecodedBlock> blocks(found.begin() + std::ptrdiff_t(handedOn_), found.end());
  handedOn_ = found.size();
  return blocks;
}

}  // namespace web

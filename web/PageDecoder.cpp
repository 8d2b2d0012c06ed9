#include "PageDecoder.h"

#include <algorithm>
#include <utility>

namespace web {
namespace {

decode::DecoderOptions OptionsFor(const RecordingInfo& info) {
  decode::DecoderOptions options;
  options.sampleRate = info.sampleRate;
  options.channels = info.channels;
  return options;
}

}  // namespace

PageDecoder::PageDecoder(RecordingInfo info)
    : channels_(static_cast<std::size_t>(info.channels)),
      decoder_(OptionsFor(info)),
      overview_(info.channels, info.sampleRate) {
  result_.recording = std::move(info);
}

std::span<float> PageDecoder::Input(std::size_t frames) {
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

void PageDecoder::FeedRaw(const SampleLayout& layout, std::size_t frames) {
  const std::size_t samples = std::min(frames * channels_, raw_.size() / layout.Bytes());
  ConvertSamples(layout, raw_, Input(samples / channels_));
  Feed(samples / channels_);
}

void PageDecoder::Finish() {
  decoder_.Finish();
  Collect();
  result_.overview = overview_.Overview();
}

void PageDecoder::Collect() {
  for (decode::DecodedBlock& block : decoder_.TakeBlocks()) {
    result_.blocks.push_back(std::move(block));
  }
  result_.seconds = double(frames_) / result_.recording.sampleRate;
}

std::vector<decode::DecodedBlock> PageDecoder::NewBlocks() {
  std::vector<decode::DecodedBlock> blocks(result_.blocks.begin() + std::ptrdiff_t(handedOn_),
                                           result_.blocks.end());
  handedOn_ = result_.blocks.size();
  return blocks;
}

}  // namespace web

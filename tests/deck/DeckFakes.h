// A sound card's input and output made of memory, for the deck's tests.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "AudioReader.h"
#include "LittleEndian.h"
#include "M5Format.h"
#include "SoundDevice.h"
#include "StageFeeding.h"
#include "TestFiles.h"

namespace deck_testing {

using testing_support::Bytes;

inline void Append(Bytes& to, const Bytes& from) {
  to.insert(to.end(), from.begin(), from.end());
}

// A header "H" naming name, then data blocks of the given lengths.
inline Bytes MakeTape(const std::string& name, const std::vector<std::size_t>& dataLengths) {
  Bytes header(18, 0);
  header[0] = 0x01;
  for (std::size_t i = 0; i < tape::kHeaderNameBytes; ++i) {
    header[1 + i] = i < name.size() ? static_cast<std::uint8_t>(name[i]) : ' ';
  }
  Bytes tape = tape::MakeBlock(tape::kHeaderBlockType, header);
  std::uint8_t next = 7;
  for (const std::size_t length : dataLengths) {
    Bytes data(length);
    for (auto& b : data) b = next = static_cast<std::uint8_t>(next * 37 + 11);
    Append(tape, tape::MakeBlock(tape::kDataBlockType, data));
  }
  return tape;
}

// The 16-bit samples of tape at rate, as the synthesiser writes them.
inline std::vector<std::int16_t> Signal(const Bytes& tape, std::int32_t rate) {
  const Bytes bytes = testing_support::Synthesise(tape, rate, true).samples;
  std::vector<std::int16_t> samples(bytes.size() / 2);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    samples[i] = static_cast<std::int16_t>(testing_support::ReadLe16(bytes, 2 * i));
  }
  return samples;
}

// Where each block's signal starts, and the end of the last.
inline std::vector<std::size_t> BlockStarts(const Bytes& tape, std::int32_t rate) {
  std::vector<std::size_t> starts = {0};
  Bytes prefix;
  for (const tape::BlockView& block : tape::SplitBlocks(tape)) {
    prefix.insert(prefix.end(), block.bytes.begin(), block.bytes.end());
    starts.push_back(Signal(prefix, rate).size());
  }
  return starts;
}

// Serves the samples a chunk at a time, then silence for as long as it is read, as a file
// device does after its file. An overrun can be set up: before the frame at overrunAt, lost
// frames of the samples go missing and the read says so.
class ScriptedInput : public device::SoundInput {
 public:
  ScriptedInput(std::vector<std::int16_t> samples, device::SoundFormat format, std::size_t chunk)
      : samples_(std::move(samples)), format_(format), chunk_(chunk) {}

  void OverrunAt(std::uint64_t frame, std::uint64_t lost) {
    overrunAt_ = frame;
    lost_ = lost;
  }

  device::SoundFormat Format() const override { return format_; }

  device::Captured Read(std::span<std::int16_t> out) override {
    const auto channels = static_cast<std::size_t>(format_.channels);
    device::Captured captured;
    ++reads_;
    if (lost_ > 0 && position_ >= overrunAt_) {
      position_ += lost_;
      captured.lostFrames = lost_;
      lost_ = 0;
    }
    captured.frames = std::min(out.size() / channels, chunk_);
    std::fill(out.begin(), out.end(), 0);
    for (std::size_t f = 0; f < captured.frames; ++f) {
      for (std::size_t c = 0; c < channels; ++c) {
        const std::uint64_t at = (position_ + f) * channels + c;
        if (at < samples_.size()) out[f * channels + c] = samples_[at];
      }
    }
    position_ += captured.frames;
    return captured;
  }

  // Frames of the samples passed so far, served or lost.
  std::uint64_t Position() const { return position_; }
  std::size_t Reads() const { return reads_; }

 private:
  std::vector<std::int16_t> samples_;
  device::SoundFormat format_;
  std::size_t chunk_;
  std::uint64_t position_ = 0;
  std::uint64_t overrunAt_ = 0;
  std::uint64_t lost_ = 0;
  std::size_t reads_ = 0;
};

// Keeps every sample written.
class CollectingOutput : public device::SoundOutput {
 public:
  explicit CollectingOutput(device::SoundFormat format) : format_(format) {}
  device::SoundFormat Format() const override { return format_; }
  std::size_t Write(std::span<const std::int16_t> samples) override {
    samples_.insert(samples_.end(), samples.begin(), samples.end());
    ++writes_;
    return samples.size();
  }
  void Finish() override { finished_ = true; }
  void Stop() override { stopped_ = true; }

  const std::vector<std::int16_t>& Samples() const { return samples_; }
  std::size_t Writes() const { return writes_; }
  bool Finished() const { return finished_; }
  bool Stopped() const { return stopped_; }

 private:
  device::SoundFormat format_;
  std::vector<std::int16_t> samples_;
  std::size_t writes_ = 0;
  bool finished_ = false;
  bool stopped_ = false;
};

// A recording's samples as 16-bit words, as they were written.
inline std::vector<std::int16_t> RecordingSamples(const std::string& path, int& channels) {
  audio::AudioReader reader(path);
  channels = reader.Format().channels;
  std::vector<float> chunk(4096 * static_cast<std::size_t>(channels));
  std::vector<std::int16_t> samples;
  while (const std::size_t frames = reader.Read(chunk)) {
    for (std::size_t i = 0; i < frames * static_cast<std::size_t>(channels); ++i) {
      samples.push_back(static_cast<std::int16_t>(std::lround(chunk[i] * 32768.0f)));
    }
  }
  return samples;
}

}  // namespace deck_testing

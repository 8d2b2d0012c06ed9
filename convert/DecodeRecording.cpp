// The recording is streamed through the decoder in fixed chunks, so memory stays flat whatever
// its length; the tape is assembled in memory (it is small) and written only once the whole
// recording has been read, so that a recording without blocks leaves no tape behind.
#include "DecodeRecording.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "CasFormat.h"
#include "Errors.h"
#include "M5Format.h"
#include "TapeFile.h"

namespace convert {
namespace {

constexpr std::size_t kChunkFrames = 16384;

std::string Seconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f s", seconds);
  return text;
}

decode::DecoderOptions OptionsFor(const audio::AudioFormat& format, const std::string& recording,
                                  decode::ChannelMode channel, int channelIndex,
                                  decode::PolarityMode polarity) {
  if (channel == decode::ChannelMode::Single &&
      (channelIndex < 0 || channelIndex >= format.channels)) {
    throw tape::Error("The recording \"" + tape::AbsolutePath(recording) + "\" has " +
                      std::to_string(format.channels) + " channel" +
                      (format.channels == 1 ? "" : "s") + ": there is no channel " +
                      std::to_string(channelIndex + 1));
  }
  if (channel == decode::ChannelMode::Difference && format.channels < 2) {
    throw tape::Error("The recording \"" + tape::AbsolutePath(recording) +
                      "\" has 1 channel: a difference needs two");
  }
  decode::DecoderOptions options;
  options.sampleRate = format.sampleRate;
  options.channels = format.channels;
  options.channel = channel;
  options.channelIndex = channelIndex;
  options.polarity = polarity;
  return options;
}

DecodeOutcome Decode(audio::AudioReader& reader, const decode::DecoderOptions& options,
                     const std::function<void(double)>& progress) {
  DecodeOutcome outcome;
  outcome.recording = reader.Format();
  decode::RecordingDecoder decoder(options);
  const auto channels = static_cast<std::size_t>(outcome.recording.channels);
  std::vector<float> chunk(kChunkFrames * channels);
  std::uint64_t frames = 0;
  const std::uint64_t total = outcome.recording.frames;
  while (const std::size_t got = reader.Read(chunk)) {
    decoder.Feed(std::span<const float>(chunk.data(), got * channels));
    frames += got;
    if (progress) progress(total > 0 ? std::min(1.0, double(frames) / double(total)) : 0.0);
  }
  decoder.Finish();
  if (progress && total > 0) progress(1.0);
  outcome.seconds = double(frames) / outcome.recording.sampleRate;
  outcome.blocks = decoder.Blocks();
  return outcome;
}

// What the destination would be, if it exists: a tape written over its own recording is refused
// before the recording is read, not after.
void RefuseSameFile(const std::string& tapePath, const tape::FileId& recording) {
  if (recording == tape::FileId{}) return;
  struct stat st;
  if (::stat(tapePath.c_str(), &st) == 0 && tape::FileId{st.st_dev, st.st_ino} == recording) {
    throw tape::FileError(tape::FileError::Action::Create, tapePath,
                          "It is the same file as the source");
  }
}

}  // namespace

std::size_t DecodeOutcome::Good() const {
  return static_cast<std::size_t>(std::count_if(
      blocks.begin(), blocks.end(), [](const decode::DecodedBlock& b) { return b.Ok(); }));
}

DecodeOutcome DecodeRecording(const DecodeRequest& request) {
  audio::AudioReader reader(request.recording);
  const decode::DecoderOptions options = OptionsFor(
      reader.Format(), request.recording, request.channel, request.channelIndex, request.polarity);
  RefuseSameFile(request.tape, reader.Id());

  DecodeOutcome outcome = Decode(reader, options, request.progress);
  if (outcome.blocks.empty()) {
    throw tape::Error("No tape block found in the recording " +
                      (request.recording == "-"
                           ? std::string("from standard input")
                           : "\"" + tape::AbsolutePath(request.recording) + "\""));
  }

  const TapeKind kind = TapeKindForPath(request.tape);
  std::vector<std::uint8_t> bytes;
  for (const decode::DecodedBlock& block : outcome.blocks) {
    if (request.dropBad && !block.Ok()) continue;
    if (kind == TapeKind::Cas && (!block.Ok() || !tape::CasCanHold(block.type))) {
      outcome.warnings.push_back(
          "Block " + std::to_string(block.index + 1) + " (type " + tape::TypeText(block.type) +
          ", at " + Seconds(block.startSeconds) + ") left out of the .cas image: " +
          (block.Ok() ? "its type is neither H nor D"
                      : std::string("it is ") + decode::StatusText(block.status)));
      continue;
    }
    bytes.insert(bytes.end(), block.bytes.begin(), block.bytes.end());
  }
  std::vector<tape::FileId> notSameAs;
  if (reader.Id() != tape::FileId{}) notSameAs.push_back(reader.Id());
  WriteTape(request.tape, kind, bytes, outcome.warnings, notSameAs);
  return outcome;
}

DecodeOutcome InspectRecording(const std::string& recording,
                               const std::function<void(double)>& progress) {
  audio::AudioReader reader(recording);
  const decode::DecoderOptions options = OptionsFor(
      reader.Format(), recording, decode::ChannelMode::Auto, 0, decode::PolarityMode::Auto);
  return Decode(reader, options, progress);
}

}  // namespace convert

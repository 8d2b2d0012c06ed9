#include "RecordingStream.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <span>
#include <system_error>

#include "Errors.h"
#include "ReadAheadReader.h"

namespace convert {
namespace {

constexpr std::size_t kChunkFrames = 16384;
// Read ahead, each chunk holds this many values whatever the channels (512 KiB): larger chunks
// hand over less often, and for eight channels they are no larger than those above.
constexpr std::size_t kReadAheadValues = 131072;

}  // namespace

std::string RecordingName(const std::string& path) {
  if (path == "-") return "from standard input";
  // Appended, not concatenated: GCC 12 warns falsely of overlapping copies on the latter.
  std::string name = "\"";
  name.append(tape::AbsolutePath(path)).append("\"");
  return name;
}

decode::DecoderOptions DecoderOptionsFor(const audio::AudioFormat& format,
                                         const std::string& recording, decode::ChannelMode channel,
                                         int channelIndex, decode::PolarityMode polarity) {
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

DecodeOutcome DecodeStream(audio::AudioReader& reader, const decode::DecoderOptions& options,
                           const std::function<void(double)>& progress,
                           const std::function<void(const decode::DecodedBlock&)>& settled,
                           DecodeRequest::Keep keep) {
  DecodeOutcome outcome;
  outcome.recording = reader.Format();
  decode::RecordingDecoder decoder(options);
  LevelOverviewBuilder overview(outcome.recording.channels, outcome.recording.sampleRate);
  const auto take = [&] { TakeSettled(decoder, outcome, keep, settled); };
  const auto channels = static_cast<std::size_t>(outcome.recording.channels);
  std::uint64_t frames = 0;
  const std::uint64_t total = outcome.recording.frames;
  const auto feed = [&](std::span<const float> read) {
    decoder.Feed(read);
    take();
    frames += read.size() / channels;
    if (progress) progress(total > 0 ? std::min(1.0, double(frames) / double(total)) : 0.0);
  };
  std::optional<ReadAheadReader> ahead;
  if (reader.Id() != tape::FileId{}) {
    // A file is read ahead on a thread of its own, the overview made there too. Not a pipe: a
    // writer that stalls would hold a cancelled decoding until its next chunk came.
    try {
      ahead.emplace([&](std::span<float> out) { return reader.Read(out) * channels; },
                    std::max<std::size_t>(1, kReadAheadValues / channels) * channels,
                    [&](std::span<const float> read) { overview.Feed(read); });
    } catch (const std::system_error&) {
      // No thread to be had: the file is read on this one, as a pipe is.
    }
  }
  if (ahead) {
    while (true) {
      const std::span<const float> read = ahead->Next();
      if (read.empty()) break;
      feed(read);
    }
  } else {
    std::vector<float> chunk(kChunkFrames * channels);
    while (const std::size_t got = reader.Read(chunk)) {
      const std::span<const float> read(chunk.data(), got * channels);
      overview.Feed(read);
      feed(read);
    }
  }
  decoder.Finish();
  take();
  if (progress && total > 0) progress(1.0);
  outcome.seconds = double(frames) / outcome.recording.sampleRate;
  outcome.overview = overview.Overview();
  return outcome;
}

}  // namespace convert

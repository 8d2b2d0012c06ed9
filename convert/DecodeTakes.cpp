// Each take is streamed through its own decoder once, one after the other, and only its blocks
// are kept (they are small); the merged tape is written once every take is in, so that a
// failure in any take leaves no tape behind.
#include "DecodeTakes.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <span>

#include "CasFormat.h"
#include "Errors.h"
#include "M5Format.h"
#include "TapeFile.h"

namespace convert {
namespace {

constexpr std::size_t kChunkFrames = 16384;

std::string RecordingName(const std::string& path) {
  if (path == "-") return "from standard input";
  std::string name = "\"";
  name.append(tape::AbsolutePath(path)).append("\"");
  return name;
}

std::string Seconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f s", seconds);
  return text;
}

decode::DecoderOptions OptionsFor(const audio::AudioFormat& format, const DecodeRequest& request) {
  if (request.channel == decode::ChannelMode::Single &&
      (request.channelIndex < 0 || request.channelIndex >= format.channels)) {
    throw tape::Error("The recording \"" + tape::AbsolutePath(request.recording) + "\" has " +
                      std::to_string(format.channels) + " channel" +
                      (format.channels == 1 ? "" : "s") + ": there is no channel " +
                      std::to_string(request.channelIndex + 1));
  }
  decode::DecoderOptions options;
  options.sampleRate = format.sampleRate;
  options.channels = format.channels;
  options.channel = request.channel;
  options.channelIndex = request.channelIndex;
  options.polarity = request.polarity;
  return options;
}

// The file the tape would overwrite, if there is one: a tape written over one of its takes is
// refused before any take is read.
tape::FileId ExistingFile(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return {};
  return {st.st_dev, st.st_ino};
}

DecodeOutcome DecodeTake(const DecodeRequest& request, const std::string& tapePath,
                         const tape::FileId& tapeFile, std::vector<tape::FileId>& sources) {
  audio::AudioReader reader(request.recording);
  const decode::DecoderOptions options = OptionsFor(reader.Format(), request);
  if (reader.Id() != tape::FileId{}) {
    if (reader.Id() == tapeFile)
      throw tape::FileError(tape::FileError::Action::Create, tapePath,
                            "It is the same file as the source");
    sources.push_back(reader.Id());
  }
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
    if (request.progress)
      request.progress(total > 0 ? std::min(1.0, double(frames) / double(total)) : 0.0);
  }
  decoder.Finish();
  if (request.progress && total > 0) request.progress(1.0);
  outcome.seconds = double(frames) / outcome.recording.sampleRate;
  outcome.blocks = decoder.Blocks();
  return outcome;
}

}  // namespace

TakesOutcome DecodeTakes(const std::vector<DecodeRequest>& requests, const std::string& tape,
                         bool dropBad) {
  if (requests.empty()) throw tape::Error("No recording to decode");
  const tape::FileId tapeFile = ExistingFile(tape);
  std::vector<tape::FileId> sources;
  TakesOutcome outcome;
  for (const DecodeRequest& request : requests)
    outcome.takes.push_back(DecodeTake(request, tape, tapeFile, sources));

  if (std::all_of(outcome.takes.begin(), outcome.takes.end(),
                  [](const DecodeOutcome& take) { return take.blocks.empty(); })) {
    std::string names = RecordingName(requests.front().recording);
    for (std::size_t t = 1; t < requests.size(); ++t) {
      names.append(t + 1 == requests.size() ? " and " : ", ");
      names.append(RecordingName(requests[t].recording));
    }
    throw tape::Error(requests.size() == 1
                          ? "No tape block found in the recording " + names
                          : "No tape block found in any of the recordings " + names);
  }

  // A take without a single block shares nothing with the others, but says why more plainly.
  for (std::size_t t = 0; t < requests.size(); ++t)
    if (outcome.takes[t].blocks.empty())
      throw tape::Error("No tape block found in the recording " +
                        RecordingName(requests[t].recording));

  std::vector<std::vector<decode::DecodedBlock>> blocks;
  std::vector<std::string> names;
  for (std::size_t t = 0; t < requests.size(); ++t) {
    blocks.push_back(outcome.takes[t].blocks);
    names.push_back("The recording " + RecordingName(requests[t].recording));
  }
  outcome.merged = decode::MergeTakes(blocks, names);

  const TapeKind kind = TapeKindForPath(tape);
  std::vector<std::uint8_t> bytes;
  for (const decode::MergedBlock& merged : outcome.merged.blocks) {
    const decode::DecodedBlock& block = merged.block;
    if (dropBad && !block.Ok()) continue;
    if (kind == TapeKind::Cas && (!block.Ok() || !tape::CasCanHold(block.type))) {
      outcome.warnings.push_back(
          "Block " + std::to_string(block.index) + " (type " + tape::TypeText(block.type) +
          ", at " + Seconds(block.startSeconds) + ") left out of the .cas image: " +
          (block.Ok() ? "its type is neither H nor D"
                      : std::string("it is ") + decode::StatusText(block.status)));
      continue;
    }
    bytes.insert(bytes.end(), block.bytes.begin(), block.bytes.end());
  }
  WriteTape(tape, kind, bytes, outcome.warnings, sources);
  return outcome;
}

}  // namespace convert

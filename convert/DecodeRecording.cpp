// The recording is streamed through the decoder in fixed chunks, so memory stays flat whatever
// its length; the tape is assembled in memory (it is small) and written only once the whole
// recording has been read, so that a recording without blocks leaves no tape behind.
#include "DecodeRecording.h"

#include <sys/stat.h>

#include <algorithm>
#include <vector>

#include "Errors.h"
#include "RecordingStream.h"
#include "TapeFile.h"

namespace convert {
namespace {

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
  const decode::DecoderOptions options = DecoderOptionsFor(
      reader.Format(), request.recording, request.channel, request.channelIndex, request.polarity);
  RefuseSameFile(request.tape, reader.Id());

  DecodeOutcome outcome = DecodeStream(reader, options, request.progress);
  if (outcome.blocks.empty()) {
    throw tape::Error("No tape block found in the recording " + RecordingName(request.recording));
  }

  const TapeKind kind = TapeKindForPath(request.tape);
  std::vector<const decode::DecodedBlock*> found;
  for (const decode::DecodedBlock& block : outcome.blocks) found.push_back(&block);
  const std::vector<std::uint8_t> bytes = TapeBytes(found, kind, request.dropBad, outcome.warnings);
  std::vector<tape::FileId> notSameAs;
  if (reader.Id() != tape::FileId{}) notSameAs.push_back(reader.Id());
  WriteTape(request.tape, kind, bytes, outcome.warnings, notSameAs);
  return outcome;
}

DecodeOutcome InspectRecording(const std::string& recording,
                               const std::function<void(double)>& progress) {
  audio::AudioReader reader(recording);
  const decode::DecoderOptions options = DecoderOptionsFor(
      reader.Format(), recording, decode::ChannelMode::Auto, 0, decode::PolarityMode::Auto);
  return DecodeStream(reader, options, progress);
}

}  // namespace convert

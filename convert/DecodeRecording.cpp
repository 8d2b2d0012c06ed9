// The recording is streamed through the decoder in fixed chunks, and each block written as it
// settles, so memory stays flat whatever its length. The tape is created with the first block,
// under a temporary name that takes the destination's only once the whole recording has been
// read, so that a recording without blocks, or a failure, leaves no tape behind.
#include "DecodeRecording.h"

#include <sys/stat.h>

#include <utility>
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

DecodeOutcome DecodeRecording(const DecodeRequest& request) {
  audio::AudioReader reader(request.recording);
  const decode::DecoderOptions options = DecoderOptionsFor(
      reader.Format(), request.recording, request.channel, request.channelIndex, request.polarity);
  RefuseSameFile(request.tape, reader.Id());

  const TapeKind kind = TapeKindForPath(request.tape);
  std::vector<tape::FileId> notSameAs;
  if (reader.Id() != tape::FileId{}) notSameAs.push_back(reader.Id());
  TapeWriter tape(request.tape, kind, notSameAs, request.batch);
  std::vector<LeftOutBlock> leftOut;
  DecodeOutcome outcome = DecodeStream(
      reader, options, request.progress,
      [&](const decode::DecodedBlock& block) {
        if (InTape(block, kind, request.dropBad, leftOut)) tape.Write(block.bytes);
        if (request.settled) request.settled(block);
      },
      request.keep);
  if (outcome.found == 0) {
    throw tape::Error(NoBlockMessage(RecordingName(request.recording), false, outcome.unread));
  }
  tape.Close();
  outcome.leftOut = std::move(leftOut);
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

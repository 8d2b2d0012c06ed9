// Each take is streamed through its own decoder once, one after the other, and only its blocks
// are kept (they are small); the merged tape is written once every take is in, so that a
// failure in any take leaves no tape behind.
#include "DecodeTakes.h"

#include <sys/stat.h>

#include <algorithm>
#include <utility>

#include "Errors.h"
#include "RecordingStream.h"
#include "TapeFile.h"

namespace convert {
namespace {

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
  const decode::DecoderOptions options = DecoderOptionsFor(
      reader.Format(), request.recording, request.channel, request.channelIndex, request.polarity);
  if (reader.Id() != tape::FileId{}) {
    if (reader.Id() == tapeFile)
      throw tape::FileError(tape::FileError::Action::Create, tapePath,
                            "It is the same file as the source");
    sources.push_back(reader.Id());
  }
  return DecodeStream(reader, options, request.progress, request.settled);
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

  std::vector<std::string> recordings;
  for (const DecodeRequest& request : requests)
    recordings.push_back(RecordingName(request.recording));
  CheckBlocksFound(outcome.takes, recordings);

  std::vector<std::string> names;
  for (const std::string& recording : recordings) names.push_back("The recording " + recording);
  outcome = MergeTakeOutcomes(std::move(outcome.takes), names);

  const TapeKind kind = TapeKindForPath(tape);
  std::vector<const decode::DecodedBlock*> kept;
  for (const decode::MergedBlock& merged : outcome.merged.blocks) kept.push_back(&merged.block);
  const std::vector<std::uint8_t> bytes = TapeBytes(kept, kind, dropBad, outcome.leftOut);
  WriteTape(tape, kind, bytes, outcome.leftOut, sources, requests.front().batch);
  return outcome;
}

}  // namespace convert

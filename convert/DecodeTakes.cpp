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

  if (std::all_of(outcome.takes.begin(), outcome.takes.end(),
                  [](const DecodeOutcome& take) { return take.found == 0; })) {
    std::string names = RecordingName(requests.front().recording);
    for (std::size_t t = 1; t < requests.size(); ++t) {
      names.append(t + 1 == requests.size() ? " and " : ", ");
      names.append(RecordingName(requests[t].recording));
    }
    std::vector<decode::UnreadStretch> unread;
    for (const DecodeOutcome& take : outcome.takes)
      unread.insert(unread.end(), take.unread.begin(), take.unread.end());
    throw tape::Error(
        NoBlockMessage(names, requests.size() > 1,
                       requests.size() == 1 ? unread : std::vector<decode::UnreadStretch>{}));
  }

  // A take without a single block shares nothing with the others, but says why more plainly.
  for (std::size_t t = 0; t < requests.size(); ++t)
    if (outcome.takes[t].found == 0)
      throw tape::Error(
          NoBlockMessage(RecordingName(requests[t].recording), false, outcome.takes[t].unread));

  std::vector<std::string> names;
  for (const DecodeRequest& request : requests)
    names.push_back("The recording " + RecordingName(request.recording));
  outcome = MergeTakeOutcomes(std::move(outcome.takes), names);

  const TapeKind kind = TapeKindForPath(tape);
  std::vector<const decode::DecodedBlock*> kept;
  for (const decode::MergedBlock& merged : outcome.merged.blocks) kept.push_back(&merged.block);
  const std::vector<std::uint8_t> bytes = TapeBytes(kept, kind, dropBad, outcome.warnings);
  WriteTape(tape, kind, bytes, outcome.warnings, sources, requests.front().batch);
  return outcome;
}

}  // namespace convert

#include "RecordingPicture.h"

#include <algorithm>

#include "PictureDrawing.h"

namespace picture {
namespace {

BlockState StateOf(decode::BlockStatus status) {
  switch (status) {
    case decode::BlockStatus::Good:
      return BlockState::Good;
    case decode::BlockStatus::Repaired:
      return BlockState::Repaired;
    case decode::BlockStatus::Bad:
      return BlockState::Bad;
    case decode::BlockStatus::Truncated:
      return BlockState::Truncated;
  }
  return BlockState::Bad;
}

}  // namespace

PictureInput PictureOf(const convert::DecodeOutcome& outcome) {
  PictureInput input;
  const convert::LevelOverview& overview = outcome.overview;
  input.seconds = outcome.seconds;
  if (overview.sampleRate > 0) {
    input.seconds = std::max(input.seconds, double(overview.frames) / overview.sampleRate);
    input.secondsPerLevel = double(overview.framesPerBin) / overview.sampleRate;
  }
  input.levels.reserve(overview.bins.size());
  for (const convert::LevelBin& bin : overview.bins) input.levels.push_back({bin.low, bin.high});
  input.blocks.reserve(outcome.blocks.size());
  for (const decode::DecodedBlock& block : outcome.blocks) {
    input.blocks.push_back({block.startSeconds, block.endSeconds, StateOf(block.status)});
  }
  input.unread.reserve(outcome.unread.size());
  for (const decode::UnreadStretch& stretch : outcome.unread) {
    input.unread.push_back({stretch.startSeconds, stretch.endSeconds});
  }
  return input;
}

std::vector<std::uint8_t> RecordingPictureBytes(const convert::DecodeOutcome& outcome,
                                                FileFormat format) {
  return EncodePicture(PictureOf(outcome), format);
}

void WriteRecordingPicture(const convert::DecodeOutcome& outcome, const std::string& path) {
  const FileFormat format = FileFormatForPath(path);
  WritePicture(PictureOf(outcome), path, format);
}

}  // namespace picture

// What decoding in the page produced: one recording, or several takes of one tape merged as the
// command line merges them. The downloads (tape, report, labels) are all made from this.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "DecodeReport.h"
#include "LevelOverview.h"
#include "TakeMerge.h"

namespace web {

// A recording as the page read it; container and encoding use the command line's words.
struct RecordingInfo {
  std::string file;
  std::string container;
  std::string encoding;
  int sampleRate = 0;
  int channels = 0;
};

struct TakeResult {
  RecordingInfo recording;
  double seconds = 0;  // of what was actually read
  std::vector<decode::DecodedBlock> blocks;
  std::vector<decode::UnreadStretch> unread;
  decode::LevelOverview overview;
};

struct DecodeResult {
  std::vector<TakeResult> takes;
  std::optional<decode::MergedTape> merged;  // with two or more takes

  // The tape's blocks in order: the one take's, or the merged ones.
  std::vector<decode::DecodedBlock> TapeBlocks() const;
};

enum class TapeKind { M5, Cas };

struct TapeDownload {
  std::vector<std::uint8_t> bytes;
  std::vector<std::string> warnings;  // blocks a ".cas" cannot hold, one line each
};

// The tape image of the blocks: every block in a ".m5"; in a ".cas" only those MAME loads.
TapeDownload TapeBytes(const std::vector<decode::DecodedBlock>& blocks, TapeKind kind);

// Several takes merged; throws decode::TakesDoNotMatch naming the take that shares nothing.
DecodeResult MergeTakes(std::vector<TakeResult> takes);

}  // namespace web

// What decoding one recording found, as plain data: no files and no audio library, so that
// the reports and the web page hold it as the command line does.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "AudioFormat.h"
#include "DecodeReport.h"
#include "LevelOverview.h"
#include "RecordingDecoder.h"

namespace convert {

// What an outcome keeps of each block it finds.
enum class KeepBlocks {
  Count,        // only the counts: the outcome's blocks stay empty
  AllButBytes,  // each block with its bytes empty (its length, bytesRead and checksums stay)
  All,
};

struct DecodeOutcome {
  audio::AudioFormat recording;
  double seconds = 0;  // of what was actually read
  // The blocks found, in tape order, as much of each as the request's keep says.
  std::vector<decode::DecodedBlock> blocks;
  // The recording's level over time, of bounded size, for pictures of it.
  LevelOverview overview;
  // Stretches of tape signal that no block accounts for, in order of time.
  std::vector<decode::UnreadStretch> unread;
  std::size_t found = 0;  // blocks found, whether kept or not
  std::size_t good = 0;   // of them, the good ones
  // Things the user should know that are not failures, one line each (e.g. blocks a ".cas"
  // cannot hold and that were left out).
  std::vector<std::string> warnings;
  std::size_t Good() const { return good; }
  std::size_t NotGood() const { return found - good; }
};

// Takes what decoder has settled since the last call into outcome: each block, handed to
// settled first (when given), counted and kept as keep says; and the unread stretches.
void TakeSettled(decode::RecordingDecoder& decoder, DecodeOutcome& outcome, KeepBlocks keep,
                 const std::function<void(const decode::DecodedBlock&)>& settled = {});

}  // namespace convert

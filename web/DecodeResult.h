// What decoding in the page produced: one recording, or several takes of one tape merged as the
// command line merges them. The downloads (tape, report, labels) are all made from this.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "AudioFormat.h"
#include "DecodeOutcome.h"
#include "StatusCounts.h"
#include "TakesOutcome.h"
#include "TapeKind.h"

namespace web {

// A recording as the page read it; the format in the command line's words.
struct RecordingInfo {
  std::string file;
  audio::AudioFormat format;
};

// One take as decoded, named as the page names it.
struct TakeResult {
  std::string file;
  convert::DecodeOutcome outcome;
};

struct DecodeResult {
  std::vector<std::string> files;  // each take's name, in the order given
  // Every take; with two or more, also the merged tape and the stretches no take read.
  convert::TakesOutcome outcome;

  bool Merged() const { return outcome.takes.size() > 1; }
  // The tape's blocks in order: the one take's, or the merged ones.
  std::vector<decode::DecodedBlock> TapeBlocks() const;
  // The counts the command line's summary gives: the one recording's, or the merged tape's.
  report::StatusCounts Counts() const;
  // The unread stretches of take that the command line lists: all of a lone recording's; of
  // several takes, those no take read.
  std::vector<decode::UnreadStretch> Unread(std::size_t take) const;
};

struct TapeDownload {
  std::vector<std::uint8_t> bytes;
  std::vector<convert::LeftOutBlock> leftOut;  // blocks a ".cas" cannot hold
};

// The tape image of the blocks, as the command line writes it: every block in a ".m5"; in a
// ".cas" only those MAME loads.
TapeDownload TapeBytes(const std::vector<decode::DecodedBlock>& blocks, convert::TapeKind kind);

// One take as it is, or several merged. No block in any take, or in one of several, throws
// tape::Error as the command line fails; takes that share nothing throw decode::TakesDoNotMatch
// naming the take.
DecodeResult SettleTakes(std::vector<TakeResult> takes);

}  // namespace web

// One interface for every report of a decoding: the text lines, the JSON report, the Audacity
// label track and the window's memo. Each is fed once per recording, block, unread stretch,
// merged table and summary, so that what they say is decided in one place.
//
// Order: for each recording, Recording, then its blocks and its unread stretches; with several
// takes, then Merged; last Summary. A report that writes as it goes (the text) may be fed a
// recording's blocks before Recording, as the decoder settles them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "DecodeOutcome.h"
#include "DecodeReport.h"
#include "StatusCounts.h"
#include "TakeMerge.h"
#include "TakesOutcome.h"

namespace report {

struct RecordingEntry {
  std::string file;                                 // as given; "-" is standard input
  std::size_t take = 0;                             // from 0; 0 for a lone recording
  std::size_t takes = 1;                            // how many recordings are takes of this tape
  const convert::DecodeOutcome* outcome = nullptr;  // its format, length and blocks
  StatusCounts counts;                              // of its blocks and unread stretches
};

struct TapeEntry {
  std::string file;    // as given; "-" is standard output; empty when nothing is written
  std::string format;  // "m5" or "cas"
};

// An unread stretch of several takes that no take's block accounts for (take from 0).
using MergedUnread = convert::TakeUnread;

struct SummaryEntry {
  StatusCounts counts;  // of the recording, or with several takes of the merged tape
  std::vector<std::size_t> goodPerTake;        // with several takes
  std::vector<MergedUnread> mergedUnread;      // with several takes
  std::vector<convert::LeftOutBlock> leftOut;  // of the tape written
};

class Report {
 public:
  virtual ~Report() = default;
  virtual void Recording(const RecordingEntry& recording) = 0;
  virtual void Block(const decode::DecodedBlock& block) = 0;
  virtual void Unread(const decode::UnreadStretch& stretch) = 0;
  virtual void Merged(const decode::MergedTape& merged) = 0;
  virtual void Summary(const SummaryEntry& summary) = 0;
};

// The merged tape's blocks, as readings.
std::vector<decode::DecodedBlock> MergedBlocks(const decode::MergedTape& merged);

// Feeds a lone recording's outcome, all of it, to every report in order.
void FeedRecording(const std::vector<Report*>& reports, const std::string& file,
                   const convert::DecodeOutcome& outcome);

// The counts a lone recording's outcome gives.
StatusCounts CountsOf(const convert::DecodeOutcome& outcome);

// Feeds take (from 0) of takes, named file: its recording, blocks and unread stretches.
void FeedTake(Report& to, const std::string& file, std::size_t take, std::size_t takes,
              const convert::DecodeOutcome& outcome);

// FeedTake, then a summary of the take's own counts: the report of one take of several alone
// (its label track).
void FeedTakeAlone(Report& to, const std::string& file, std::size_t take, std::size_t takes,
                   const convert::DecodeOutcome& outcome);

// The summary of several takes merged: the merged tape's counts and the stretches no take read.
SummaryEntry TakesSummary(const convert::TakesOutcome& outcome,
                          std::vector<convert::LeftOutBlock> leftOut);

// Feeds several takes, each named by files, all of it, to every report in order.
void FeedTakes(const std::vector<Report*>& reports, const std::vector<std::string>& files,
               const convert::TakesOutcome& outcome, const SummaryEntry& summary);

}  // namespace report

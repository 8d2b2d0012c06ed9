// What a decode job gives, whoever ran it (the command line, the window, the page): every take
// as decoded, the merged tape when there are several, the summary every report ends with and
// the verdict. Plain data: no files.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "DecodeOutcome.h"
#include "Report.h"
#include "TakesOutcome.h"
#include "Verdict.h"

namespace jobs {

struct DecodeJobResult {
  std::vector<std::string> files;  // each take's name as given ("-" is standard input)
  // Every take; with two or more, also the merged tape and the stretches no take read.
  convert::TakesOutcome outcome;
  report::SummaryEntry summary;  // of the one recording, or of the merged tape
  report::Verdict verdict = report::Verdict::Whole;

  bool Merged() const { return outcome.takes.size() > 1; }
  // The tape's blocks in order: the one take's, or the merged ones.
  std::vector<decode::DecodedBlock> TapeBlocks() const;
  // The unread stretches of take that the reports list: all of a lone recording's; of several
  // takes, those no take read.
  std::vector<decode::UnreadStretch> Unread(std::size_t take) const;
};

// The result of a lone recording's outcome, or of several takes merged (outcome.merged set),
// named by files: its summary and verdict.
DecodeJobResult ResultOf(std::vector<std::string> files, convert::TakesOutcome outcome);

// Takes decoded one by one, named by files: one take as it is, several merged. No block in any
// take, or in one of several, throws tape::Error naming it; takes that share nothing throw
// decode::TakesDoNotMatch naming the take.
DecodeJobResult SettleTakes(std::vector<std::string> files,
                            std::vector<convert::DecodeOutcome> takes);

// Feeds all of the result to every report, in the reports' order.
void FeedResult(const DecodeJobResult& result, const std::vector<report::Report*>& reports);

// Feeds take (from 0) alone, with a summary of its own counts: its label track.
void FeedTakeAlone(const DecodeJobResult& result, std::size_t take, report::Report& to);

}  // namespace jobs

/*
 * Builds the result of a decode job and hands it on to reports. Finished outcomes enter through
 * ResultOf, while takes decoded one by one go through SettleTakes, which checks and merges them
 * first. The number of takes in the outcome decides everywhere whether the lone recording or the
 * merged tape is used.
 */
#include "DecodeJobResult.h"

#include <utility>

#include "BlocksFound.h"

namespace jobs {

std::vector<decode::DecodedBlock> DecodeJobResult::TapeBlocks() const {
  if (Merged()) return report::MergedBlocks(outcome.merged);
  return outcome.takes.empty() ? std::vector<decode::DecodedBlock>{} : outcome.takes.front().blocks;
}

// An index past the end throws std::out_of_range for a lone recording, but gives an empty list
// when takes were merged.
std::vector<decode::UnreadStretch> DecodeJobResult::Unread(std::size_t take) const {
  if (!Merged()) return outcome.takes.at(take).unread;
  std::vector<decode::UnreadStretch> unread;
  for (const convert::TakeUnread& stretch : outcome.unread) {
    if (stretch.take == take) unread.push_back(stretch.stretch);
  }
  return unread;
}

DecodeJobResult ResultOf(std::vector<std::string> files, convert::TakesOutcome outcome) {
  DecodeJobResult result;
  result.files = std::move(files);
  result.outcome = std::move(outcome);
  // Merged() counts the takes in result.outcome, so the outcome has to be moved in before this
  // test. With no takes the summary keeps its defaults, and the verdict is drawn from those
  // counts.
  if (result.Merged()) {
    result.summary = report::TakesSummary(result.outcome, result.outcome.leftOut);
  } else if (!result.outcome.takes.empty()) {
    const convert::DecodeOutcome& take = result.outcome.takes.front();
    result.summary.counts = report::CountsOf(take);
    result.summary.leftOut = take.leftOut;
  }
  result.verdict = report::VerdictOf(result.summary.counts);
  return result;
}

DecodeJobResult SettleTakes(std::vector<std::string> files,
                            std::vector<convert::DecodeOutcome> takes) {
  std::vector<std::string> quoted;
  std::vector<std::string> names;
  for (const std::string& file : files) {
    quoted.push_back("\"" + file + "\"");
    names.push_back("The recording " + quoted.back());
  }
  // The check comes before the merge, while takes still holds its outcomes. For a.wav it is given
  // "a.wav" in quotes, and the merge is given The recording "a.wav".
  convert::CheckBlocksFound(takes, quoted);
  convert::TakesOutcome outcome;
  if (takes.size() == 1) {
    outcome.takes = std::move(takes);
  } else {
    outcome = convert::MergeTakeOutcomes(std::move(takes), names);
  }
  return ResultOf(std::move(files), std::move(outcome));
}

void FeedResult(const DecodeJobResult& result, const std::vector<report::Report*>& reports) {
  // Needs at least one file and one take, because front() on an empty vector is undefined.
  if (!result.Merged()) {
    report::FeedRecording(reports, result.files.front(), result.outcome.takes.front());
    return;
  }
  report::FeedTakes(reports, result.files, result.outcome, result.summary);
}

void FeedTakeAlone(const DecodeJobResult& result, std::size_t take, report::Report& to) {
  report::FeedTakeAlone(to, result.files.at(take), take, result.outcome.takes.size(),
                        result.outcome.takes.at(take));
}

}  // namespace jobs

#include "DecodeResult.h"

#include <utility>

#include "BlocksFound.h"
#include "CasFormat.h"
#include "Report.h"
#include "TapeContents.h"

namespace web {

std::vector<decode::DecodedBlock> DecodeResult::TapeBlocks() const {
  if (Merged()) return report::MergedBlocks(outcome.merged);
  return outcome.takes.empty() ? std::vector<decode::DecodedBlock>{} : outcome.takes.front().blocks;
}

report::StatusCounts DecodeResult::Counts() const {
  if (Merged()) return report::TakesSummary(outcome, {}).counts;
  return outcome.takes.empty() ? report::StatusCounts{} : report::CountsOf(outcome.takes.front());
}

std::vector<decode::UnreadStretch> DecodeResult::Unread(std::size_t take) const {
  if (!Merged()) return outcome.takes.at(take).unread;
  std::vector<decode::UnreadStretch> unread;
  for (const convert::TakeUnread& stretch : outcome.unread) {
    if (stretch.take == take) unread.push_back(stretch.stretch);
  }
  return unread;
}

TapeDownload TapeBytes(const std::vector<decode::DecodedBlock>& blocks, convert::TapeKind kind) {
  TapeDownload tape;
  if (kind == convert::TapeKind::Cas) {
    const auto header = tape::CasHeader();
    tape.bytes.assign(header.begin(), header.end());
  }
  std::vector<const decode::DecodedBlock*> kept;
  for (const decode::DecodedBlock& block : blocks) kept.push_back(&block);
  const std::vector<std::uint8_t> bytes = convert::TapeBytes(kept, kind, false, tape.leftOut);
  tape.bytes.insert(tape.bytes.end(), bytes.begin(), bytes.end());
  return tape;
}

DecodeResult SettleTakes(std::vector<TakeResult> takes) {
  DecodeResult result;
  std::vector<convert::DecodeOutcome> outcomes;
  std::vector<std::string> names;
  std::vector<std::string> recordings;
  for (TakeResult& take : takes) {
    result.files.push_back(take.file);
    recordings.push_back("\"" + take.file + "\"");
    names.push_back("The recording " + recordings.back());
    outcomes.push_back(std::move(take.outcome));
  }
  convert::CheckBlocksFound(outcomes, recordings);
  if (outcomes.size() == 1) {
    result.outcome.takes = std::move(outcomes);
  } else {
    result.outcome = convert::MergeTakeOutcomes(std::move(outcomes), names);
  }
  return result;
}

}  // namespace web

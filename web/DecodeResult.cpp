/*
 * Adapts the page's types to the converter's: decoded blocks become a tape image with a list of
 * those left out, and takes are split into file names and outcomes for the shared settling step.
 */
#include "DecodeResult.h"

#include <utility>

#include "CasFormat.h"
#include "TapeContents.h"

namespace web {

TapeDownload TapeBytes(const std::vector<decode::DecodedBlock>& blocks, convert::TapeKind kind) {
  TapeDownload tape;
  if (kind == convert::TapeKind::Cas) {
    const auto header = tape::CasHeader();
    tape.bytes.assign(header.begin(), header.end());
  }
  // These point into blocks, which outlives the call.
  std::vector<const decode::DecodedBlock*> kept;
  for (const decode::DecodedBlock& block : blocks) kept.push_back(&block);
  const std::vector<std::uint8_t> bytes = convert::TapeBytes(kept, kind, false, tape.leftOut);
  tape.bytes.insert(tape.bytes.end(), bytes.begin(), bytes.end());
  return tape;
}

DecodeResult SettleTakes(std::vector<TakeResult> takes) {
  // Both lists keep the order of takes, so one index means one take.
  std::vector<std::string> files;
  std::vector<convert::DecodeOutcome> outcomes;
  for (TakeResult& take : takes) {
    files.push_back(take.file);
    outcomes.push_back(std::move(take.outcome));
  }
  return jobs::SettleTakes(std::move(files), std::move(outcomes));
}

}  // namespace web

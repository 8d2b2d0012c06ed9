#include "DecodeResult.h"

#include "RecordingReport.h"

namespace app {
namespace {

std::string BlockName(const decode::DecodedBlock& block) {
  return "block " + std::to_string(block.index + 1) + " (" + decode::StatusText(block.status) +
         ") at " + TimeText(block.startSeconds);
}

}  // namespace

ResultMessage DecodeResultMessage(const convert::DecodeOutcome& outcome,
                                  convert::TapeKind written) {
  const std::size_t notGood = outcome.NotGood();
  if (notGood == 0) return {MessageKind::Information, "Done", ""};

  const bool one = notGood == 1;
  std::string text = std::to_string(notGood) + " of " + std::to_string(outcome.found) +
                     (outcome.found == 1 ? " block" : " blocks") + (one ? " is" : " are") +
                     " not good:";
  std::string details;
  std::size_t named = 0;
  for (const decode::DecodedBlock& block : outcome.blocks) {
    if (block.Ok()) continue;
    if (named < kBlocksNamedInSummary)
      text += std::string(named == 0 ? " " : ", ") + BlockName(block);
    ++named;
    details += BlockName(block) + "\n";
  }
  // The outcome may keep fewer blocks than it found; those it kept are the ones named.
  if (notGood > std::min(named, kBlocksNamedInSummary)) {
    text += ", and " + std::to_string(notGood - std::min(named, kBlocksNamedInSummary)) +
            " more, listed under Show Details and in the memo";
  }
  text += ".\n";
  if (written == convert::TapeKind::Cas) {
    text += one ? "A .cas image cannot hold it, so it was left out; an .m5 tape would keep it."
                : "A .cas image cannot hold them, so they were left out; an .m5 tape would keep "
                  "them.";
  } else {
    text += one ? "The tape holds it as it was read." : "The tape holds them as they were read.";
  }
  text += " Another recording of the tape may read ";
  text += one ? "it better." : "them better.";
  if (!details.empty()) details.pop_back();
  return {MessageKind::Warning, text, details};
}

}  // namespace app

/*
 * Turns a decode's outcome into the message box's kind, summary and details. The counts settle the
 * verdict first, and a whole tape returns at once. Otherwise two helpers each return a sentence
 * for the summary and append their full lists to the same details string, blocks before stretches,
 * and advice that depends on the kind of tape written closes the summary.
 */
#include "DecodeResult.h"

#include <algorithm>

#include "RecordingReport.h"
#include "Report.h"
#include "TapeText.h"
#include "Verdict.h"

namespace app {
namespace {

std::string BlockName(const decode::DecodedBlock& block) {
  // The index counts from zero, so index 2 reads "block 3".
  return "block " + std::to_string(block.index + 1) + " (" + decode::StatusText(block.status) +
         ") at " + TimeText(block.startSeconds);
}

std::string StretchName(const decode::UnreadStretch& stretch) {
  return TimeText(stretch.startSeconds) + " to " + TimeText(stretch.endSeconds);
}

// "1 of 4 blocks is not good: block 3 (bad) at 0:07.10", the first few named; details gets a
// line for each.
std::string NotGoodText(const convert::DecodeOutcome& outcome, std::size_t notGood,
                        std::string& details) {
  std::string text = std::to_string(notGood) + " of " + std::to_string(outcome.found) +
                     (outcome.found == 1 ? " block" : " blocks") + (notGood == 1 ? " is" : " are") +
                     " not good:";
  std::size_t named = 0;
  // The loop runs on past the naming limit because every kept block that is not good still needs
  // its line in the details.
  for (const decode::DecodedBlock& block : outcome.blocks) {
    if (block.Ok()) continue;
    if (named < kBlocksNamedInSummary)
      text += std::string(named == 0 ? " " : ", ") + BlockName(block);
    ++named;
    details += BlockName(block) + "\n";
  }
  // The outcome may keep fewer blocks than it found; those it kept are the ones named.
  if (notGood > std::min(named, kBlocksNamedInSummary)) {
    // The remainder is taken from the full count, not from the blocks kept. With 8 not good and 7
    // of them kept, 5 are named and the text says "and 3 more"; with 3 not good and 2 kept, it
    // says "and 1 more".
    text += ", and " + std::to_string(notGood - std::min(named, kBlocksNamedInSummary)) +
            " more, listed under Show Details and in the memo";
  }
  return text + ".";
}

// "1 stretch of tape signal was not read: 0:02.00 to 0:02.75.", the first few named.
std::string UnreadText(const std::vector<decode::UnreadStretch>& unread, std::string& details) {
  const bool one = unread.size() == 1;
  std::string text = report::Plural(unread.size(), "stretch", "stretches") + " of tape signal" +
                     (one ? " was" : " were") + " not read:";
  for (std::size_t k = 0; k < unread.size(); ++k) {
    if (k < kBlocksNamedInSummary)
      text += std::string(k == 0 ? " " : ", ") + StretchName(unread[k]);
    details += "signal not read from " + StretchName(unread[k]) + "\n";
  }
  // Seven stretches give five names and "and 2 more"; exactly five give no such ending.
  if (unread.size() > kBlocksNamedInSummary) {
    text += ", and " + std::to_string(unread.size() - kBlocksNamedInSummary) +
            " more, listed under Show Details and in the memo";
  }
  return text + ".";
}

}  // namespace

ResultMessage DecodeResultMessage(const convert::DecodeOutcome& outcome,
                                  convert::TapeKind written) {
  const report::StatusCounts counts = report::CountsOf(outcome);
  if (report::VerdictOf(counts) == report::Verdict::Whole)
    return {MessageKind::Information, "Done", ""};

  const std::size_t notGood = counts.NotGood();
  // Blocks and stretches are added together, so one bad block plus one unread stretch makes two
  // and the last sentence says "them".
  const bool one = notGood + counts.unread == 1;
  std::string text;
  std::string details;
  if (notGood > 0) text += NotGoodText(outcome, notGood, details) + "\n";
  if (counts.unread > 0) text += UnreadText(outcome.unread, details) + "\n";
  // When only stretches are missing, neither branch runs, since there is no block whose place on
  // the tape needs explaining.
  if (notGood > 0 && written == convert::TapeKind::Cas) {
    text += notGood == 1
                ? "A .cas image cannot hold it, so it was left out; an .m5 tape would keep it."
                : "A .cas image cannot hold them, so they were left out; an .m5 tape would keep "
                  "them.";
    text += " ";
  } else if (notGood > 0) {
    text += notGood == 1 ? "The tape holds it as it was read."
                         : "The tape holds them as they were read.";
    text += " ";
  }
  text += "Another recording of the tape may read ";
  text += one ? "it better." : "them better.";
  // Each detail line ends in a newline, so the final one is dropped; the check matters because
  // pop_back on an empty string is undefined.
  if (!details.empty()) details.pop_back();
  return {MessageKind::Warning, text, details};
}

}  // namespace app

/*
 * Maps counts to a verdict and a verdict to its word. VerdictOf yields Whole or Incomplete, so
 * Failed must come from elsewhere.
 */
#include "Verdict.h"

namespace report {

Verdict VerdictOf(const StatusCounts& counts) {
  return counts.NotGood() == 0 && counts.unread == 0 ? Verdict::Whole : Verdict::Incomplete;
}

const char* VerdictText(Verdict verdict) {
  switch (verdict) {
    case Verdict::Whole:
      return "whole";
    case Verdict::Incomplete:
      return "incomplete";
    case Verdict::Failed:
      break;
  }
  return "failed";
}

}  // namespace report

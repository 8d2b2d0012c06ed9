// Whether a job gave the whole tape: the one rule that the exit status, the window's box, a
// silent run and the page's status all show.
#pragma once

#include "StatusCounts.h"

namespace report {

enum class Verdict {
  Whole,       // every block good, and no stretch of tape signal left unread
  Incomplete,  // a tape was made, but some block is not good or some signal was not read
  Failed,      // nothing usable: the job threw
};

// Whole or incomplete, from what a finished job counted.
Verdict VerdictOf(const StatusCounts& counts);

// "whole", "incomplete", "failed": the word the page's status and the JSON carry.
const char* VerdictText(Verdict verdict);

}  // namespace report

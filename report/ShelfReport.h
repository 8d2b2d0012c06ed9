// The report of a shelf of recordings, each decoded to its own tape: one row per recording and
// its verdict, as a table for the terminal and as one JSON document.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "StatusCounts.h"

namespace report {

struct ShelfRow {
  std::string file;  // the recording, as given
  std::string tape;  // the tape written from it
  StatusCounts counts;
  std::string error;  // why it failed; empty when it did not
};

enum class Verdict {
  Complete,    // every block good, nothing unread
  Incomplete,  // a tape written, but some block not good or some signal unread
  Failed,      // no tape
};

Verdict VerdictOf(const ShelfRow& row);
// "complete", "incomplete", "failed".
const char* VerdictText(Verdict verdict);

// The rows under a heading (file, blocks, good, not good, unread, verdict), then a line of
// totals: "3 recordings: 1 complete, 1 incomplete, 1 failed".
std::string ShelfTable(const std::vector<ShelfRow>& rows);
// {"kind": "shelf", "recordings": [...], "summary": {...}}
nlohmann::ordered_json ShelfJson(const std::vector<ShelfRow>& rows);

}  // namespace report

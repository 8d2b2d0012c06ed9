// The report of a shelf of recordings, each decoded to its own tape: one row per recording and
// its verdict, as a table for the terminal and as one JSON document.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "StatusCounts.h"
#include "Verdict.h"

namespace report {

struct ShelfRow {
  std::string file;  // the recording, as given
  std::string tape;  // the tape written from it
  StatusCounts counts;
  std::string error;  // why it failed; empty when it did not
};

// Failed when no tape was written, else the verdict of its counts.
Verdict VerdictOf(const ShelfRow& row);

// The rows under a heading (file, blocks, good, not good, unread, verdict), then a line of
// totals: "3 recordings: 1 whole, 1 incomplete, 1 failed".
std::string ShelfTable(const std::vector<ShelfRow>& rows);
// {"kind": "shelf", "recordings": [...], "summary": {...}}
nlohmann::ordered_json ShelfJson(const std::vector<ShelfRow>& rows);

}  // namespace report

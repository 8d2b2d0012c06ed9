/*
 * Judges each row by VerdictOf and renders the rows in two forms, an aligned table and an ordered
 * JSON document. Both take verdicts and totals from the same helpers, so they agree on every row.
 * Nothing is stored between calls: a verdict is worked out again from its row wherever it is
 * needed.
 */
#include "ShelfReport.h"

#include <algorithm>
#include <cstdio>

#include "TapeText.h"

namespace report {
namespace {

constexpr const char* kFileHeading = "file";

std::size_t Count(const std::vector<ShelfRow>& rows, Verdict verdict) {
  return static_cast<std::size_t>(
      std::count_if(rows.begin(), rows.end(),
                    [verdict](const ShelfRow& row) { return VerdictOf(row) == verdict; }));
}

}  // namespace

Verdict VerdictOf(const ShelfRow& row) {
  // An error text decides alone: the counts of such a row are not looked at.
  if (!row.error.empty()) return Verdict::Failed;
  return row.counts.Clean() ? Verdict::Complete : Verdict::Incomplete;
}

const char* VerdictText(Verdict verdict) {
  switch (verdict) {
    case Verdict::Complete:
      return "complete";
    case Verdict::Incomplete:
      return "incomplete";
    case Verdict::Failed:
      // Leaves the switch for the return below, so that the function returns a string on every
      // path.
      break;
  }
  return "failed";
}

std::string ShelfTable(const std::vector<ShelfRow>& rows) {
  // Starts at 4, the heading's length, which also serves an empty list. Names are measured after
  // escaping, since a control byte takes four characters once shown as \xHH.
  std::size_t width = std::string(kFileHeading).size();
  for (const ShelfRow& row : rows) width = std::max(width, PrintableTapeText(row.file).size());
  const int column = static_cast<int>(width);
  char line[512];
  std::snprintf(line, sizeof line, "%-*s  %6s  %6s  %8s  %6s  %s\n", column, kFileHeading, "blocks",
                "good", "not good", "unread", "verdict");
  std::string text = line;
  for (const ShelfRow& row : rows) {
    const std::string file = PrintableTapeText(row.file);
    const Verdict verdict = VerdictOf(row);
    if (verdict == Verdict::Failed) {
      // Same widths as the counted rows, with dashes where a failed recording has no numbers.
      std::snprintf(line, sizeof line, "%-*s  %6s  %6s  %8s  %6s  %s\n", column, file.c_str(), "-",
                    "-", "-", "-", VerdictText(verdict));
    } else {
      std::snprintf(line, sizeof line, "%-*s  %6zu  %6zu  %8zu  %6zu  %s\n", column, file.c_str(),
                    row.counts.blocks, row.counts.good, row.counts.NotGood(), row.counts.unread,
                    VerdictText(verdict));
    }
    text += line;
  }
  text += Plural(rows.size(), "recording", "recordings") + ": " +
          std::to_string(Count(rows, Verdict::Complete)) + " complete, " +
          std::to_string(Count(rows, Verdict::Incomplete)) + " incomplete, " +
          std::to_string(Count(rows, Verdict::Failed)) + " failed\n";
  return text;
}

nlohmann::ordered_json ShelfJson(const std::vector<ShelfRow>& rows) {
  // Made an array explicitly, so that no rows give [] and not null.
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const ShelfRow& row : rows) {
    const Verdict verdict = VerdictOf(row);
    // By default the library throws on dumping a string that is not valid UTF-8, hence the
    // conversion.
    nlohmann::ordered_json entry = {{"file", TapeUtf8(row.file)},
                                    {"verdict", VerdictText(verdict)}};
    if (verdict == Verdict::Failed) {
      entry["error"] = row.error;
    } else {
      entry["tape"] = TapeUtf8(row.tape);
      entry["blocks"] = row.counts.blocks;
      entry["good"] = row.counts.good;
      entry["notGood"] = row.counts.NotGood();
      entry["unread"] = row.counts.unread;
    }
    list.push_back(std::move(entry));
  }
  return {{"kind", "shelf"},
          {"recordings", std::move(list)},
          {"summary",
           {{"recordings", rows.size()},
            {"complete", Count(rows, Verdict::Complete)},
            {"incomplete", Count(rows, Verdict::Incomplete)},
            {"failed", Count(rows, Verdict::Failed)}}}};
}

}  // namespace report

/*
 * Turns each block and each unread stretch into a finished tab-separated line paired with its
 * start time, and gathers them in memory. Summary then sorts the pairs by that time and hands the
 * sink one string, so nothing is written until Summary is called.
 */
#include "LabelReport.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "M5Format.h"
#include "TapeText.h"

namespace report {
namespace {

std::string Label(double start, double end, const std::string& text) {
  char times[64];
  std::snprintf(times, sizeof times, "%.6f\t%.6f\t", start, end);
  // Joined as a string, so the text's length is not bound by the buffer above.
  std::string line(times);
  line.append(text);
  line.push_back('\n');
  return line;
}

}  // namespace

void LabelReport::Block(const decode::DecodedBlock& block) {
  std::string status = decode::StatusText(block.status);
  if (!block.Ok()) {
    // toupper is undefined for a negative char, hence the detour through unsigned char.
    for (char& c : status) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  std::string text = "block ";
  text.append(std::to_string(block.index + 1)).append(" ").append(tape::TypeText(block.type));
  // A tab or a line break in a name would split the track's line: shown as \xHH.
  if (block.header) text.append(" ").append(PrintableTapeText(block.header->name));
  text.append(": ").append(status);
  labels_.emplace_back(block.startSeconds, Label(block.startSeconds, block.endSeconds, text));
}

void LabelReport::Unread(const decode::UnreadStretch& stretch) {
  labels_.emplace_back(stretch.startSeconds,
                       Label(stretch.startSeconds, stretch.endSeconds, "UNREAD"));
}

void LabelReport::Summary(const SummaryEntry&) {
  // Stable, so entries with the same start keep the order in which they were fed.
  std::stable_sort(labels_.begin(), labels_.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string track;
  for (const auto& label : labels_) track += label.second;
  sink_.Write(track);
}

}  // namespace report

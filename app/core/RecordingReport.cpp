#include "RecordingReport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "M5Format.h"

namespace app {
namespace {

std::string Plural(std::size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string BlockLine(const decode::DecodedBlock& block) {
  std::string line = std::to_string(block.index + 1) + "  " + tape::TypeText(block.type);
  if (block.header) line += " \"" + block.header->name + "\"";
  line += "  " + Plural(block.length, "byte", "bytes") + "  " + decode::StatusText(block.status);
  if (block.status == decode::BlockStatus::Truncated) {
    line += " after byte " + std::to_string(block.bytesRead);
  }
  return line + "  at " + TimeText(block.startSeconds);
}

std::string SummaryLine(const convert::DecodeOutcome& outcome) {
  std::size_t repaired = 0, bad = 0, truncated = 0;
  for (const decode::DecodedBlock& block : outcome.blocks) {
    if (block.status == decode::BlockStatus::Repaired) ++repaired;
    if (block.status == decode::BlockStatus::Bad) ++bad;
    if (block.status == decode::BlockStatus::Truncated) ++truncated;
  }
  std::string line =
      Plural(outcome.found, "block", "blocks") + ": " + std::to_string(outcome.Good()) + " good";
  if (outcome.NotGood() > 0) {
    std::string kinds;
    const auto add = [&kinds](std::size_t count, const char* word) {
      if (count == 0) return;
      if (!kinds.empty()) kinds += ", ";
      kinds += std::to_string(count) + " " + word;
    };
    add(bad, "bad");
    add(repaired, "repaired");
    add(truncated, "cut short");
    line += ", " + std::to_string(outcome.NotGood()) + " not good (" + kinds + ")";
  }
  const audio::AudioFormat& format = outcome.recording;
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.1f s", outcome.seconds);
  return line + "; " + format.container + ", " + std::to_string(format.sampleRate) + " Hz, " +
         Plural(static_cast<std::size_t>(format.channels), "channel", "channels") + ", " + seconds;
}

}  // namespace

std::string TimeText(double seconds) {
  // In hundredths, rounded once, so that 59.999 reads 1:00.00 and not 0:60.00.
  const long long hundredths = std::llround(std::max(seconds, 0.0) * 100);
  char text[32];
  std::snprintf(text, sizeof text, "%lld:%02lld.%02lld", hundredths / 6000, hundredths / 100 % 60,
                hundredths % 100);
  return text;
}

std::vector<std::string> RecordingReportLines(const convert::DecodeOutcome& outcome) {
  std::vector<std::string> lines;
  for (const decode::DecodedBlock& block : outcome.blocks) lines.push_back(BlockLine(block));
  lines.push_back(SummaryLine(outcome));
  for (const std::string& warning : outcome.warnings) lines.push_back(warning);
  return lines;
}

std::string NotGoodWarning(const convert::DecodeOutcome& outcome) {
  const std::size_t notGood = outcome.NotGood();
  if (notGood == 0) return "";
  std::string text = std::to_string(notGood) + " of " + Plural(outcome.found, "block", "blocks") +
                     (notGood == 1 ? " is" : " are") + " not good:";
  bool first = true;
  for (const decode::DecodedBlock& block : outcome.blocks) {
    if (block.Ok()) continue;
    text += std::string(first ? " " : ", ") + "block " + std::to_string(block.index + 1) + " (" +
            decode::StatusText(block.status) + ") at " + TimeText(block.startSeconds);
    first = false;
  }
  return text +
         ".\nThe tape holds them as they were read; the report lists every block. Another "
         "recording of the tape may read them better.";
}

}  // namespace app

/*
 * Builds the lines in memory, in the order fed, for Lines() to hand out; there is no sink.
 * Recording adds no line of its own: it stores the format text that Summary puts after the counts,
 * so it has to be called before Summary.
 */
#include "MemoReport.h"

#include <cstdio>

#include "M5Format.h"
#include "TapeText.h"
#include "TextReport.h"

namespace report {

void MemoReport::Block(const decode::DecodedBlock& block) {
  std::string line = std::to_string(block.index + 1) + "  " + tape::TypeText(block.type);
  if (block.header) line += " \"" + PrintableTapeText(block.header->name) + "\"";
  line += "  " + Plural(block.length, "byte", "bytes") + "  " + decode::StatusText(block.status);
  const std::string damage = DamageText(block);
  // The status word is already there: only what follows it.
  const std::string truncated = "truncated, ";
  // rfind with position 0 only tests the start of the string. "truncated, 120 of 259 bytes read"
  // thus follows the status word as ", 120 of 259 bytes read", while other damage goes in
  // parentheses, as in " (bytes 4-9 unknown)".
  if (!damage.empty()) {
    line += damage.rfind(truncated, 0) == 0 ? ", " + damage.substr(truncated.size())
                                            : " (" + damage + ")";
  }
  lines_.push_back(line + "  at " + TimeText(block.startSeconds));
}

void MemoReport::Unread(const decode::UnreadStretch& stretch) {
  lines_.push_back("unread signal at " + TimeText(stretch.startSeconds) + " to " +
                   TimeText(stretch.endSeconds));
}

void MemoReport::Recording(const RecordingEntry& recording) {
  const audio::AudioFormat& format = recording.outcome->recording;
  // The window shows every time as m:ss.cc, the recording's length too.
  format_ = format.container + ", " + std::to_string(format.sampleRate) + " Hz, " +
            Plural(static_cast<std::size_t>(format.channels), "channel", "channels") + ", " +
            TimeText(recording.outcome->seconds);
}

void MemoReport::Summary(const SummaryEntry& summary) {
  lines_.push_back(SummaryText(summary.counts) + "; " + format_);
  for (const convert::LeftOutBlock& block : summary.leftOut)
    lines_.push_back(LeftOutText(block, Clock::Minutes));
}

}  // namespace report

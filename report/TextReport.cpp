/*
 * Words blocks, stretches and recordings as lines and writes them to the sink as they are fed.
 * Recording sets takes_, which steers what follows: with one take, Block and Unread write at once;
 * with more they write nothing, and the lines come from Merged and Summary instead. The free
 * functions hold the wording and keep no state. BlockLine and StretchLine use matching column
 * widths, so that their lines align.
 */
#include "TextReport.h"

#include <cstdio>

#include "M5Format.h"
#include "TapeText.h"

namespace report {
namespace {

std::string TakeText(const decode::MergedBlock& merged) {
  // Takes count from 0 but are shown from 1; when none is set, the word vote stands in its place.
  return merged.take ? std::to_string(*merged.take + 1) : "vote";
}

std::string MergedBlockLine(const decode::MergedBlock& merged) {
  // For a block from take 0 that is good in the first take, has no status in the second and is bad
  // in the third, the line ends in "take 1  [good - bad]".
  std::string line = BlockLine(merged.block) + "  take " + TakeText(merged) + "  [";
  for (std::size_t k = 0; k < merged.inTake.size(); ++k) {
    if (k > 0) line += ' ';
    line += merged.inTake[k] ? decode::StatusText(*merged.inTake[k]) : "-";
  }
  return line + "]";
}

}  // namespace

std::string DamageText(const decode::DecodedBlock& block) {
  std::string text;
  if (block.status == decode::BlockStatus::Truncated) {
    text.append("truncated, ").append(std::to_string(block.bytesRead)).append(" of ");
    // The total is the length plus the block's overhead, so it differs from the length that
    // BlockLine prints.
    text.append(std::to_string(block.length + tape::kBlockOverhead)).append(" bytes read");
  }
  if (!block.unknownBytes.empty()) {
    if (!text.empty()) text += "; ";
    text += "bytes ";
    for (std::size_t i = 0; i < block.unknownBytes.size(); ++i) {
      const decode::ByteRange& range = block.unknownBytes[i];
      if (i > 0) text += ", ";
      text += std::to_string(range.first);
      // Both ends are included; a range of one byte prints as a single number.
      if (range.last != range.first) text.append("-").append(std::to_string(range.last));
    }
    text += " unknown";
  }
  // Needs status Bad and no unknown bytes, so neither part above has written anything and no
  // separator is needed.
  if (block.status == decode::BlockStatus::Bad && block.unknownBytes.empty() &&
      block.storedChecksum == block.computedChecksum) {
    // Bad though its sum holds: the reader could not tell some of it clearly.
    text += "checksum matches, but some frames or bits were unclear";
  }
  return text;
}

std::string BlockLine(const decode::DecodedBlock& block) {
  std::string name;
  if (block.header) name.append("\"").append(PrintableTapeText(block.header->name)).append("\"");
  char line[256];
  // Widths are minimums, so a longer name pushes the later columns right. The note is appended
  // afterwards as a string, outside this buffer.
  std::snprintf(line, sizeof line, "%4zu  %-4s  %-12s %3zu %-5s  %-9s  %s-%s s", block.index + 1,
                tape::TypeText(block.type).c_str(), name.c_str(), block.length,
                block.length == 1 ? "byte" : "bytes", decode::StatusText(block.status),
                SecondsText(block.startSeconds).c_str(), SecondsText(block.endSeconds).c_str());
  std::string note = DamageText(block);
  // How hard it was to read: told where the streams' first reading was not enough.
  if (block.readBy != decode::ReadStep::First && block.readBy != decode::ReadStep::Followed) {
    // Joins onto the damage text, as in "bytes 4-9 unknown; read: " and then the step.
    if (!note.empty()) note += "; ";
    note.append("read: ").append(decode::ReadStepText(block.readBy));
  }
  std::string text(line);
  if (!note.empty()) text.append("  (").append(note).append(")");
  return text;
}

namespace {

std::string StretchLine(const char* what, double startSeconds, double endSeconds) {
  char line[160];
  // The empty strings hold the block columns open: 9 characters stand for BlockLine's 3 for the
  // length, a space and 5 for the unit. Change both formats together.
  std::snprintf(line, sizeof line, "%4s  %-4s  %-12s %9s  %-9s  %s-%s s", "", "", "", "", what,
                SecondsText(startSeconds).c_str(), SecondsText(endSeconds).c_str());
  return line;
}

}  // namespace

std::string UnreadLine(const decode::UnreadStretch& stretch) {
  return StretchLine("unread", stretch.startSeconds, stretch.endSeconds);
}

std::string LostLine(double startSeconds, double endSeconds) {
  return StretchLine("lost", startSeconds, endSeconds) + "  (the input overran)";
}

std::string RecordingLine(const convert::DecodeOutcome& outcome) {
  const audio::AudioFormat& format = outcome.recording;
  return format.container + ", " + format.encoding + ", " + std::to_string(format.sampleRate) +
         " Hz, " + Plural(static_cast<std::size_t>(format.channels), "channel", "channels") + ", " +
         SecondsText(outcome.seconds) + " s";
}

std::string DisplayName(const std::string& file) {
  return file == "-" ? "standard input" : file;
}

void TextReport::Recording(const RecordingEntry& recording) {
  // Stays 1 until a Recording says otherwise, so blocks fed before a lone recording's Recording
  // are still written.
  takes_ = recording.takes;
  if (takes_ > 1) {
    std::string line = "take ";
    line.append(std::to_string(recording.take + 1)).append(": ");
    line.append(PrintableTapeText(DisplayName(recording.file))).append(": ");
    line.append(SummaryText(recording.counts)).append("\n");
    sink_.Write(line);
    // With several takes the style plays no part.
    return;
  }
  if (style_ == Style::Info) {
    sink_.Write(PrintableTapeText(DisplayName(recording.file)) + ": recording, " +
                RecordingLine(*recording.outcome) + "\n");
  }
}

void TextReport::Block(const decode::DecodedBlock& block) {
  if (takes_ == 1) sink_.Write(BlockLine(block) + "\n");
}

void TextReport::Unread(const decode::UnreadStretch& stretch) {
  // With several takes only the merged tape's stretches are listed, at the summary.
  if (takes_ == 1) sink_.Write(UnreadLine(stretch) + "\n");
}

void TextReport::Merged(const decode::MergedTape& merged) {
  for (const decode::MergedBlock& block : merged.blocks) sink_.Write(MergedBlockLine(block) + "\n");
}

void TextReport::Summary(const SummaryEntry& summary) {
  // Empty for a lone recording, whose stretches Unread has already written.
  for (const MergedUnread& unread : summary.mergedUnread) {
    std::string line = UnreadLine(unread.stretch);
    line.append("  take ").append(std::to_string(unread.take + 1)).append("\n");
    sink_.Write(line);
  }
  sink_.Write(SummaryText(summary.counts) + "\n");
}

}  // namespace report

/*
 * Turns decoded blocks, recordings and merged tapes into JSON objects and into text lines. The
 * merged forms build on the plain ones: MergedBlocksJson and MergedBlockLine extend what BlockJson
 * and BlockLine return, and MergedSummaryJson strips the takes with MergedBlocks before it counts.
 * SummaryLine takes its totals from SummaryJson, so text and JSON can't disagree. Blocks and takes
 * are counted from 0 in the decoder's structures and from 1 in the output. Nothing is kept between
 * calls.
 */
#include "BlockReport.h"

#include <cstdio>
#include <map>

#include "FileReport.h"
#include "M5Format.h"

namespace cli {
namespace {

// A block without a take was put together by vote. Take 0 reads "1".
std::string TakeText(const decode::MergedBlock& merged) {
  return merged.take ? std::to_string(*merged.take + 1) : "vote";
}

}  // namespace

nlohmann::ordered_json BlockJson(const decode::DecodedBlock& block) {
  nlohmann::ordered_json repairs = nlohmann::ordered_json::array();
  for (const decode::RepairedBit& bit : block.repairs) {
    repairs.push_back({{"byte", bit.byte}, {"bit", bit.bit}});
  }
  // ordered_json keeps the keys in the order they are written here, which is the order a reader of
  // the report sees.
  nlohmann::ordered_json json = {{"index", block.index + 1},
                                 {"type", tape::TypeText(block.type)},
                                 {"length", block.length},
                                 {"status", decode::StatusText(block.status)},
                                 {"ok", block.Ok()},
                                 {"start", block.startSeconds},
                                 {"end", block.endSeconds},
                                 {"startSample", block.startSample},
                                 {"endSample", block.endSample},
                                 {"storedChecksum", block.storedChecksum},
                                 {"computedChecksum", block.computedChecksum},
                                 {"checksumOk", block.storedChecksum == block.computedChecksum},
                                 {"bytesRead", block.bytesRead},
                                 {"repairs", std::move(repairs)},
                                 {"channel", decode::ChannelText(block.channel)},
                                 {"polarity", decode::PolarityText(block.polarity)},
                                 {"leaderCycles", block.leaderCycles},
                                 {"speedPercent", block.speedPercent},
                                 {"speedWanderPercent", block.speedWanderPercent},
                                 {"peakDbfs", block.peakDbfs},
                                 {"confidence", block.minConfidence}};
  // Only a block with a header gets "name" and "header", so a script has to test for the keys. The
  // name stands at the top level as well as inside the header.
  if (block.header) {
    json["name"] = block.header->name;
    json["header"] = {{"fileType", block.header->fileType},
                      {"name", block.header->name},
                      {"loadAddress", block.header->loadAddress},
                      {"length", block.header->length},
                      {"startAddress", block.header->startAddress}};
  }
  return json;
}

nlohmann::ordered_json RecordingJson(const std::string& path,
                                     const convert::DecodeOutcome& outcome) {
  return {{"file", path},
          {"container", outcome.recording.container},
          {"encoding", outcome.recording.encoding},
          {"sampleRate", outcome.recording.sampleRate},
          {"channels", outcome.recording.channels},
          {"seconds", outcome.seconds}};
}

// "bad" counts every block that is not good, while "damaged" counts those whose own status is bad.
// Of 12 blocks with 9 good, 1 repaired, 1 bad and 1 truncated, "bad" is 3 and the other three are
// 1 each.
nlohmann::ordered_json SummaryJson(const std::vector<decode::DecodedBlock>& blocks) {
  // The keys have to be the words StatusText returns. Any other word would add an entry of its
  // own, and its blocks would show only in "blocks" and "bad".
  std::map<std::string, std::size_t> counts = {
      {"good", 0}, {"repaired", 0}, {"bad", 0}, {"truncated", 0}};
  for (const decode::DecodedBlock& block : blocks) ++counts[decode::StatusText(block.status)];
  return {{"blocks", blocks.size()},
          {"good", counts["good"]},
          {"bad", blocks.size() - counts["good"]},
          {"repaired", counts["repaired"]},
          {"damaged", counts["bad"]},
          {"truncated", counts["truncated"]}};
}

nlohmann::ordered_json MergedBlocksJson(const decode::MergedTape& merged) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const decode::MergedBlock& block : merged.blocks) {
    nlohmann::ordered_json json = BlockJson(block.block);
    if (block.take) {
      json["take"] = *block.take + 1;
    } else {
      // "take" is a number or the string "vote", so a reader must accept both types.
      json["take"] = "vote";
    }
    nlohmann::ordered_json inTakes = nlohmann::ordered_json::array();
    // A take without a status for this block gives null and keeps its place, so position k in the
    // list is take k + 1.
    for (const auto& status : block.inTake) {
      inTakes.push_back(status ? nlohmann::ordered_json(decode::StatusText(*status))
                               : nlohmann::ordered_json());
    }
    json["inTakes"] = std::move(inTakes);
    list.push_back(std::move(json));
  }
  return list;
}

nlohmann::ordered_json MergedSummaryJson(const decode::MergedTape& merged) {
  nlohmann::ordered_json summary = SummaryJson(MergedBlocks(merged));
  summary["goodPerTake"] = merged.goodPerTake;
  return summary;
}

std::string BlockLine(const decode::DecodedBlock& block) {
  const std::string name = block.header ? "\"" + block.header->name + "\"" : "";
  // snprintf ends the text within the buffer, so a line of more than 159 characters is cut there.
  // The padded widths keep the columns aligned, and a block without a header leaves the name
  // column blank.
  char line[160];
  std::snprintf(line, sizeof line, "%4zu  %-4s  %-12s %3zu bytes  %-9s  %s-%s s", block.index + 1,
                tape::TypeText(block.type).c_str(), name.c_str(), block.length,
                decode::StatusText(block.status), SecondsText(block.startSeconds).c_str(),
                SecondsText(block.endSeconds).c_str());
  return line;
}

std::string MergedBlockLine(const decode::MergedBlock& merged) {
  std::string line = BlockLine(merged.block) + "  take " + TakeText(merged) + "  [";
  // With three takes of which the second supplied the block, the line may end in "take 2  [bad
  // good -]", where "-" is a take without a status.
  for (std::size_t k = 0; k < merged.inTake.size(); ++k) {
    if (k > 0) line += ' ';
    line += merged.inTake[k] ? decode::StatusText(*merged.inTake[k]) : "-";
  }
  return line + "]";
}

std::string SummaryLine(const std::vector<decode::DecodedBlock>& blocks) {
  const nlohmann::ordered_json summary = SummaryJson(blocks);
  std::string line = std::to_string(blocks.size()) +
                     " blocks: " + std::to_string(summary["good"].get<std::size_t>()) + " good";
  // With every block good the line ends here, without a bracket.
  if (summary["bad"].get<std::size_t>() == 0) return line;
  line += ", " + std::to_string(summary["bad"].get<std::size_t>()) + " not good (";
  bool first = true;
  // These are SummaryJson's keys, not status words. The status bad is stored under "damaged",
  // because "bad" holds the total, and is turned back into "bad" for the text. The example counted
  // at SummaryJson reads "12 blocks: 9 good, 3 not good (1 repaired, 1 bad, 1 truncated)".
  for (const char* status : {"repaired", "damaged", "truncated"}) {
    const std::size_t n = summary[status].get<std::size_t>();
    if (n == 0) continue;
    line += (first ? "" : ", ") + std::to_string(n) + " " +
            (std::string(status) == "damaged" ? "bad" : status);
    first = false;
  }
  return line + ")";
}

std::string RecordingLine(const convert::DecodeOutcome& outcome) {
  const audio::AudioFormat& format = outcome.recording;
  return format.container + ", " + format.encoding + ", " + std::to_string(format.sampleRate) +
         " Hz, " + std::to_string(format.channels) +
         (format.channels == 1 ? " channel, " : " channels, ") + SecondsText(outcome.seconds) +
         " s";
}

// Copies the blocks and drops the take and the votes, so functions written for one recording work
// on a merged tape.
std::vector<decode::DecodedBlock> MergedBlocks(const decode::MergedTape& merged) {
  std::vector<decode::DecodedBlock> blocks;
  blocks.reserve(merged.blocks.size());
  for (const decode::MergedBlock& block : merged.blocks) blocks.push_back(block.block);
  return blocks;
}

}  // namespace cli

// Made with the command line's field names and number formatting, so that scripts read the
// page's report as they read the command line's.
#include "ReportExport.h"

#include <nlohmann/json.hpp>

#include <cctype>
#include <cstdio>
#include <map>

#include "M5Format.h"

namespace web {
namespace {

using Json = nlohmann::ordered_json;

Json BlockJson(const decode::DecodedBlock& block) {
  Json repairs = Json::array();
  for (const decode::RepairedBit& bit : block.repairs) {
    repairs.push_back({{"byte", bit.byte}, {"bit", bit.bit}});
  }
  Json json = {{"index", block.index + 1},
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

Json RecordingJson(const TakeResult& take) {
  return {{"file", take.recording.file},         {"container", take.recording.container},
          {"encoding", take.recording.encoding}, {"sampleRate", take.recording.sampleRate},
          {"channels", take.recording.channels}, {"seconds", take.seconds}};
}

Json SummaryJson(const std::vector<decode::DecodedBlock>& blocks) {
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

Json MergedBlocksJson(const decode::MergedTape& merged) {
  Json list = Json::array();
  for (const decode::MergedBlock& block : merged.blocks) {
    Json json = BlockJson(block.block);
    if (block.take) {
      json["take"] = *block.take + 1;
    } else {
      json["take"] = "vote";
    }
    Json inTakes = Json::array();
    for (const auto& status : block.inTake) {
      inTakes.push_back(status ? Json(decode::StatusText(*status)) : Json());
    }
    json["inTakes"] = std::move(inTakes);
    list.push_back(std::move(json));
  }
  return list;
}

std::string TapeFormat(const std::string& file) {
  const std::size_t dot = file.rfind('.');
  std::string end = dot == std::string::npos ? "" : file.substr(dot);
  for (char& c : end) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return end == ".cas" ? "cas" : "m5";
}

}  // namespace

std::string ReportJson(const DecodeResult& result, const std::string& tapeFile,
                       const std::vector<std::string>& warnings) {
  Json report;
  report["recording"] = RecordingJson(result.takes.front());
  if (result.merged) {
    Json takes = Json::array();
    for (std::size_t k = 0; k < result.takes.size(); ++k) {
      takes.push_back({{"take", k + 1},
                       {"recording", RecordingJson(result.takes[k])},
                       {"summary", SummaryJson(result.takes[k].blocks)}});
    }
    report["takes"] = std::move(takes);
  }
  report["tape"] = {{"file", tapeFile}, {"format", TapeFormat(tapeFile)}};
  if (result.merged) {
    report["blocks"] = MergedBlocksJson(*result.merged);
    Json summary = SummaryJson(result.TapeBlocks());
    summary["goodPerTake"] = result.merged->goodPerTake;
    report["summary"] = std::move(summary);
  } else {
    Json blocks = Json::array();
    for (const decode::DecodedBlock& block : result.takes.front().blocks) {
      blocks.push_back(BlockJson(block));
    }
    report["blocks"] = std::move(blocks);
    report["summary"] = SummaryJson(result.takes.front().blocks);
  }
  report["warnings"] = warnings;
  return report.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

std::string LabelTrack(const std::vector<decode::DecodedBlock>& blocks) {
  std::string track;
  for (const decode::DecodedBlock& block : blocks) {
    std::string status = decode::StatusText(block.status);
    if (!block.Ok()) {
      for (char& c : status) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    std::string text =
        "block " + std::to_string(block.index + 1) + " " + tape::TypeText(block.type);
    if (block.header) text += " " + block.header->name;
    text += ": " + status;
    // A name is the tape's bytes: a tab or a line break in it would split the track's line.
    for (char& c : text) {
      if (static_cast<unsigned char>(c) < 0x20) c = ' ';
    }
    char times[64];
    std::snprintf(times, sizeof times, "%.6f\t%.6f\t", block.startSeconds, block.endSeconds);
    track += times + text + "\n";
  }
  return track;
}

}  // namespace web

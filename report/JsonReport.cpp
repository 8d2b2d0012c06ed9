#include "JsonReport.h"

#include "M5Format.h"
#include "TapeText.h"

namespace report {
namespace {

std::string Dump(const nlohmann::ordered_json& json) {
  return json.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// value as JsonText shows it depth levels deep: every line after its first indented so far.
// A line break is always one between values, since strings carry theirs escaped.
std::string Nested(const nlohmann::ordered_json& value, std::size_t depth) {
  std::string text;
  for (const char c : Dump(value)) {
    text += c;
    if (c == '\n') text.append(2 * depth, ' ');
  }
  return text;
}

nlohmann::ordered_json MergedBlockJson(const decode::MergedBlock& block) {
  nlohmann::ordered_json json = BlockJson(block.block);
  if (block.take) {
    json["take"] = *block.take + 1;
  } else {
    json["take"] = "vote";
  }
  nlohmann::ordered_json inTakes = nlohmann::ordered_json::array();
  for (const auto& status : block.inTake) {
    inTakes.push_back(status ? nlohmann::ordered_json(decode::StatusText(*status))
                             : nlohmann::ordered_json());
  }
  json["inTakes"] = std::move(inTakes);
  return json;
}

}  // namespace

std::string JsonText(const nlohmann::ordered_json& json) {
  return Dump(json) + "\n";
}

nlohmann::ordered_json HeaderJson(const tape::HeaderFields& header) {
  return {{"fileType", header.fileType},     {"name", TapeUtf8(header.name)},
          {"nameHex", HexText(header.name)}, {"loadAddress", header.loadAddress},
          {"length", header.length},         {"startAddress", header.startAddress}};
}

nlohmann::ordered_json BlockJson(const decode::DecodedBlock& block) {
  nlohmann::ordered_json repairs = nlohmann::ordered_json::array();
  for (const decode::RepairedBit& bit : block.repairs) {
    repairs.push_back({{"byte", bit.byte}, {"bit", bit.bit}});
  }
  nlohmann::ordered_json unknown = nlohmann::ordered_json::array();
  for (const decode::ByteRange& range : block.unknownBytes) {
    unknown.push_back({{"first", range.first}, {"last", range.last}});
  }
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
                                 {"unknownBytes", std::move(unknown)},
                                 {"repairs", std::move(repairs)},
                                 {"channel", decode::ChannelText(block.channel)},
                                 {"polarity", decode::PolarityText(block.polarity)},
                                 {"leaderCycles", block.leaderCycles},
                                 {"speedPercent", block.speedPercent},
                                 {"speedWanderPercent", block.speedWanderPercent},
                                 {"peakDbfs", block.peakDbfs},
                                 {"confidence", block.minConfidence},
                                 {"readBy", decode::ReadStepText(block.readBy)}};
  if (block.header) {
    json["name"] = TapeUtf8(block.header->name);
    json["header"] = HeaderJson(*block.header);
  }
  return json;
}

nlohmann::ordered_json RecordingJson(const std::string& file,
                                     const convert::DecodeOutcome& outcome) {
  return {{"file", file},
          {"container", outcome.recording.container},
          {"encoding", outcome.recording.encoding},
          {"sampleRate", outcome.recording.sampleRate},
          {"channels", outcome.recording.channels},
          {"seconds", outcome.seconds}};
}

nlohmann::ordered_json SummaryJson(const StatusCounts& counts) {
  return {{"blocks", counts.blocks},     {"good", counts.good},   {"bad", counts.NotGood()},
          {"repaired", counts.repaired}, {"damaged", counts.bad}, {"truncated", counts.truncated},
          {"unread", counts.unread}};
}

nlohmann::ordered_json UnreadJson(const decode::UnreadStretch& stretch) {
  return {{"start", stretch.startSeconds},
          {"end", stretch.endSeconds},
          {"startSample", stretch.startSample},
          {"endSample", stretch.endSample}};
}

void JsonReport::Member(const std::string& key, const nlohmann::ordered_json& value) {
  sink_.Write(separator_);
  sink_.Write("  " + Dump(key) + ": " + Nested(value, 1));
  separator_ = ",\n";
}

void JsonReport::OpenBlocks() {
  for (const auto& [key, value] : lead_.items()) Member(key, value);
  if (takes_ == 1) {
    Member("recording", firstRecording_);
  } else {
    Member("recording", firstRecording_);
    Member("takes", takeList_);
  }
  if (tape_) Member("tape", {{"file", tape_->file}, {"format", tape_->format}});
  sink_.Write(separator_);
  sink_.Write("  \"blocks\": ");
  separator_ = ",\n";
}

void JsonReport::Element(const nlohmann::ordered_json& value) {
  sink_.Write(elements_ == 0 ? "[\n    " : ",\n    ");
  sink_.Write(Nested(value, 2));
  ++elements_;
}

void JsonReport::Recording(const RecordingEntry& recording) {
  takes_ = recording.takes;
  const nlohmann::ordered_json json = RecordingJson(recording.file, *recording.outcome);
  if (recording.take == 0) firstRecording_ = json;
  if (takes_ == 1) {
    OpenBlocks();
    return;
  }
  takeList_.push_back({{"take", recording.take + 1},
                       {"recording", json},
                       {"summary", SummaryJson(recording.counts)},
                       {"unread", nlohmann::ordered_json::array()}});
}

void JsonReport::Block(const decode::DecodedBlock& block) {
  // With several takes only the merged tape's blocks are listed.
  if (takes_ == 1) Element(BlockJson(block));
}

void JsonReport::Unread(const decode::UnreadStretch& stretch) {
  if (takes_ == 1) {
    unread_.push_back(UnreadJson(stretch));
  } else {
    takeList_.back()["unread"].push_back(UnreadJson(stretch));
  }
}

void JsonReport::Merged(const decode::MergedTape& merged) {
  OpenBlocks();
  for (const decode::MergedBlock& block : merged.blocks) Element(MergedBlockJson(block));
}

void JsonReport::Summary(const SummaryEntry& summary) {
  sink_.Write(elements_ == 0 ? "[]" : "\n  ]");
  for (const MergedUnread& unread : summary.mergedUnread) {
    nlohmann::ordered_json json = UnreadJson(unread.stretch);
    json["take"] = unread.take + 1;
    unread_.push_back(std::move(json));
  }
  Member("unread", unread_);
  nlohmann::ordered_json counts = SummaryJson(summary.counts);
  if (takes_ > 1) counts["goodPerTake"] = summary.goodPerTake;
  Member("summary", counts);
  Member("warnings", summary.warnings);
  sink_.Write("\n}\n");
}

}  // namespace report

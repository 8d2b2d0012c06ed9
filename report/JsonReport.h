// The JSON report for scripts, written a block at a time so that a long recording's report is
// never held whole. Field names are stable; docs/command-line.md lists them.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

#include "Report.h"
#include "TextSink.h"

namespace report {

class JsonReport : public Report {
 public:
  // lead: members written first (info's "file" and "kind"); tape: the "tape" member, if any.
  JsonReport(TextSink& sink, nlohmann::ordered_json lead, std::optional<TapeEntry> tape)
      : sink_(sink), lead_(std::move(lead)), tape_(std::move(tape)) {}

  void Recording(const RecordingEntry& recording) override;
  void Block(const decode::DecodedBlock& block) override;
  void Unread(const decode::UnreadStretch& stretch) override;
  void Merged(const decode::MergedTape& merged) override;
  void Summary(const SummaryEntry& summary) override;

 private:
  void Member(const std::string& key, const nlohmann::ordered_json& value);
  void OpenBlocks();
  void Element(const nlohmann::ordered_json& value);

  TextSink& sink_;
  nlohmann::ordered_json lead_;
  std::optional<TapeEntry> tape_;
  std::size_t takes_ = 1;
  const char* separator_ = "{\n";
  std::size_t elements_ = 0;
  nlohmann::ordered_json firstRecording_;
  nlohmann::ordered_json takeList_ = nlohmann::ordered_json::array();
  nlohmann::ordered_json unread_ = nlohmann::ordered_json::array();
};

nlohmann::ordered_json BlockJson(const decode::DecodedBlock& block);
nlohmann::ordered_json RecordingJson(const std::string& file,
                                     const convert::DecodeOutcome& outcome);
nlohmann::ordered_json SummaryJson(const StatusCounts& counts);
nlohmann::ordered_json UnreadJson(const decode::UnreadStretch& stretch);
// A header block's fields; the name as UTF-8 and, exactly, as hex.
nlohmann::ordered_json HeaderJson(const tape::HeaderFields& header);

// The JSON text of a value, as the reports indent it. Always valid UTF-8.
std::string JsonText(const nlohmann::ordered_json& json);

}  // namespace report

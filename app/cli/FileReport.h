// What "info" says of one file, for the text and the JSON formatters alike.
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <functional>
#include <string>

#include "StandardStreams.h"

namespace cli {

struct FileReport {
  std::string text;             // lines for standard output
  nlohmann::ordered_json json;  // the object for --json
  int status = 0;               // exit status this file alone would give
  std::string error;            // why it failed, when status is kExitFailed
};

// The JSON text of a report. Names in header blocks are the tape's bytes, not always UTF-8:
// bytes that are no UTF-8 become U+FFFD rather than failing the run.
std::string JsonText(const nlohmann::ordered_json& json);

// JsonText of an object too large to hold as JSON: head's members, then a member name with an
// array of count elements, each made by element only as it is written, then tail's members.
void WriteJson(TextOutput& out, const nlohmann::ordered_json& head, const std::string& name,
               std::size_t count, const std::function<nlohmann::ordered_json(std::size_t)>& element,
               const nlohmann::ordered_json& tail);

// "0x7F": a byte as two hex digits.
std::string HexByte(unsigned value);
// "0x7000": a 16-bit word as four hex digits.
std::string HexWord(unsigned value);
// Seconds with millisecond precision, as the text reports show times.
std::string SecondsText(double seconds);

}  // namespace cli

#include "FileReport.h"

#include <cstdio>

namespace cli {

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

}  // namespace

std::string JsonText(const nlohmann::ordered_json& json) {
  return Dump(json) + "\n";
}

void WriteJson(TextOutput& out, const nlohmann::ordered_json& head, const std::string& name,
               std::size_t count, const std::function<nlohmann::ordered_json(std::size_t)>& element,
               const nlohmann::ordered_json& tail) {
  const char* separator = "{\n";
  const auto member = [&](const std::string& key) {
    out.Write(separator);
    out.Write("  " + Dump(key) + ": ");
    separator = ",\n";
  };
  for (const auto& [key, value] : head.items()) {
    member(key);
    out.Write(Nested(value, 1));
  }
  member(name);
  if (count == 0) out.Write("[]");
  for (std::size_t i = 0; i < count; ++i) {
    out.Write(i == 0 ? "[\n    " : ",\n    ");
    out.Write(Nested(element(i), 2));
    if (i + 1 == count) out.Write("\n  ]");
  }
  for (const auto& [key, value] : tail.items()) {
    member(key);
    out.Write(Nested(value, 1));
  }
  out.Write("\n}\n");
}

std::string HexByte(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", value & 0xFFu);
  return text;
}

std::string HexWord(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%04X", value & 0xFFFFu);
  return text;
}

std::string SecondsText(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", seconds);
  return text;
}

}  // namespace cli

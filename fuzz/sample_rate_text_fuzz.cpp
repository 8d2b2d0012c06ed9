// The sample-rate text on any bytes.
//
// Properties: StrToInt gives what a plain reading of the rule gives (spaces in front, one
// optional sign, decimal digits in the signed 32-bit range or hexadecimal digits after "$",
// "x", "X", "0x" or "0X" that fit in 32 bits, nothing after them) and refuses every other
// text with the exact message; every number written in decimal or in hexadecimal reads back
// as itself.
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "IntegerText.h"

namespace {

using fuzz::Check;

bool AllDigits(std::string_view text, bool hexadecimal) {
  for (const char c : text) {
    const bool digit = c >= '0' && c <= '9';
    const bool letter = (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!digit && !(hexadecimal && letter)) return false;
  }
  return !text.empty();
}

std::optional<std::int32_t> PlainReading(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return std::nullopt;
  text.remove_prefix(first);
  const bool negative = text.front() == '-';
  if (text.front() == '-' || text.front() == '+') text.remove_prefix(1);

  bool hexadecimal = false;
  for (const std::string_view prefix : {"0x", "0X", "$", "x", "X"}) {
    if (text.starts_with(prefix)) {
      hexadecimal = true;
      text.remove_prefix(prefix.size());
      break;
    }
  }
  if (!AllDigits(text, hexadecimal)) return std::nullopt;
  std::uint64_t magnitude = 0;
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), magnitude, hexadecimal ? 16 : 10);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;

  if (hexadecimal) {
    if (magnitude > 0xFFFFFFFFu) return std::nullopt;
    const auto pattern = static_cast<std::uint32_t>(magnitude);
    return static_cast<std::int32_t>(negative ? 0u - pattern : pattern);
  }
  if (magnitude > (negative ? 2147483648u : 2147483647u)) return std::nullopt;
  const auto value = static_cast<std::int64_t>(magnitude);
  return static_cast<std::int32_t>(negative ? -value : value);
}

std::optional<std::int32_t> Converted(const std::string& text, std::string& message) {
  try {
    return app::StrToInt(text);
  } catch (const app::NotAnInteger& e) {
    message = e.what();
  }
  return std::nullopt;
}

void CheckReadsAs(const std::string& text, std::int32_t value) {
  std::string message;
  const std::optional<std::int32_t> got = Converted(text, message);
  if (!got || *got != value) fuzz::Fail("'" + text + "' does not read as " + std::to_string(value));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string message;
  const std::optional<std::int32_t> got = Converted(text, message);
  const std::optional<std::int32_t> expected = PlainReading(text);
  if (got != expected) {
    fuzz::Fail("'" + text + "' gives " + (got ? std::to_string(*got) : "a failure") +
               ", the plain reading " + (expected ? std::to_string(*expected) : "a failure"));
  }
  if (!got) {
    // what() is a C string: a text with a NUL in it, which neither a command line nor the
    // window can give, shows up to the NUL.
    const std::string full = "'" + text + "' is not a valid integer value";
    Check(message == full.c_str(), "the exact message");
  }

  // The first four bytes as a number, written out in every accepted way.
  fuzz::Input input(data, size);
  const auto pattern = input.U32();
  const auto value = static_cast<std::int32_t>(pattern);
  const std::string spaces(input.Byte() % 4, ' ');
  char hex[16];
  std::snprintf(hex, sizeof hex, "%X", pattern);
  char lowerHex[16];
  std::snprintf(lowerHex, sizeof lowerHex, "%x", pattern);
  CheckReadsAs(spaces + std::to_string(value), value);
  if (value >= 0) CheckReadsAs(spaces + "+" + std::to_string(value), value);
  for (const char* prefix : {"$", "x", "X", "0x", "0X"}) {
    CheckReadsAs(spaces + prefix + hex, value);
    CheckReadsAs(spaces + prefix + lowerHex, value);
  }
  CheckReadsAs(spaces + "$000" + hex, value);
  return 0;
}

/*
 * Reads the text with one index that only moves forward: spaces, sign, base prefix, digits. The
 * magnitude is built unsigned, held to a limit set by base and sign, and made signed at the very
 * end. Every rejection throws with the whole original text.
 */
#include "IntegerText.h"

#include <cstddef>

namespace app {
namespace {

int DigitValue(char c, unsigned base) {
  int value = -1;
  if (c >= '0' && c <= '9') value = c - '0';
  if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
  if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
  // A hex letter in base 10 also gives -1, so "12a" stops at the "a" and fails the end check.
  return value < static_cast<int>(base) ? value : -1;
}

}  // namespace

NotAnInteger::NotAnInteger(const std::string& text)
    : std::invalid_argument("'" + text + "' is not a valid integer value") {}

std::int32_t StrToInt(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;

  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }

  unsigned base = 10;
  if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
    base = 16;
    i += 1;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }

  // Decimal magnitudes may reach 2^31 (for the negative limit); hexadecimal ones 2^32 - 1.
  const std::uint64_t limit = base == 16 ? 0xFFFFFFFFu : (negative ? 0x80000000u : 0x7FFFFFFFu);
  std::uint64_t magnitude = 0;
  const std::size_t firstDigit = i;
  for (; i < text.size(); ++i) {
    const int digit = DigitValue(text[i], base);
    if (digit < 0) break;
    magnitude = magnitude * base + static_cast<unsigned>(digit);
    // Checking after each digit keeps the 64-bit product from wrapping, however long the text is.
    if (magnitude > limit) throw NotAnInteger(text);
  }
  // Catches a sign or prefix with no digits, such as "0x", and trailing characters, even a space.
  if (i == firstDigit || i != text.size()) throw NotAnInteger(text);

  // Two's-complement arithmetic modulo 2^32 covers both the hexadecimal pattern and the sign.
  std::uint32_t pattern = static_cast<std::uint32_t>(magnitude);
  // For "-$10" this gives 0xFFFFFFF0, which reads as -16.
  if (negative) pattern = 0u - pattern;
  return static_cast<std::int32_t>(pattern);
}

}  // namespace app

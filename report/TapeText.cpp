/*
 * Converts tape bytes to UTF-8 and formats the counts, hex numbers and times that the reports
 * print. TapeUtf8 and PrintableTapeText share one loop, Convert, and differ only in whether
 * control characters are escaped. The functions keep no state, and those with a fixed buffer fill
 * it through snprintf.
 */
#include "TapeText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace report {
namespace {

constexpr unsigned kFirstKatakana = 0xA1;
constexpr unsigned kLastKatakana = 0xDF;
constexpr unsigned kKatakanaCodePoint = 0xFF61;  // of byte 0xA1
constexpr unsigned kReplacement = 0xFFFD;
constexpr unsigned kDelete = 0x7F;

// Handles code points up to 0xFFFF, in one to three bytes. U+FF61 takes the last branch and
// becomes EF BD A1.
void AppendUtf8(std::string& out, unsigned codePoint) {
  if (codePoint < 0x80) {
    out += static_cast<char>(codePoint);
  } else if (codePoint < 0x800) {
    out += static_cast<char>(0xC0 | (codePoint >> 6));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (codePoint >> 12));
    out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  }
}

bool IsControl(unsigned byte) {
  return byte < 0x20 || byte == kDelete;
}

std::string Convert(const std::string& bytes, bool escapeControls) {
  std::string out;
  for (const char c : bytes) {
    // Through unsigned char, or bytes from 0x80 would turn negative where char is signed.
    const unsigned byte = static_cast<unsigned char>(c);
    if (IsControl(byte) && escapeControls) {
      char text[8];
      std::snprintf(text, sizeof text, "\\x%02X", byte);
      out += text;
    } else if (byte < 0x80) {
      // Control characters also pass here when they are not to be escaped.
      out += c;
    } else if (byte >= kFirstKatakana && byte <= kLastKatakana) {
      // Byte 0xB1 is 0x10 past the first, so it becomes U+FF71.
      AppendUtf8(out, kKatakanaCodePoint + (byte - kFirstKatakana));
    } else {
      AppendUtf8(out, kReplacement);
    }
  }
  return out;
}

}  // namespace

std::string TapeUtf8(const std::string& bytes) {
  return Convert(bytes, false);
}

std::string PrintableTapeText(const std::string& bytes) {
  return Convert(bytes, true);
}

std::string HexText(const std::string& bytes) {
  std::string out;
  char text[4];
  for (const char c : bytes) {
    std::snprintf(text, sizeof text, "%02X", static_cast<unsigned char>(c));
    out += text;
  }
  return out;
}

std::string Plural(std::size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string HexByte(unsigned value) {
  char text[8];
  // The mask keeps it to two digits: 0x1FF gives 0xFF.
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

std::string TimeAt(double seconds, Clock clock) {
  // Only the seconds form carries a unit.
  return clock == Clock::Seconds ? SecondsText(seconds) + " s" : TimeText(seconds);
}

std::string TimeText(double seconds) {
  // In hundredths, rounded once, so that 59.999 reads 1:00.00 and not 0:60.00.
  const long long hundredths = std::llround(std::max(seconds, 0.0) * 100);
  char text[32];
  // 125.5 seconds are 12550 hundredths: 2 minutes, 125 % 60 = 5 seconds and 50 hundredths, so
  // 2:05.50. A negative time reads 0:00.00.
  std::snprintf(text, sizeof text, "%lld:%02lld.%02lld", hundredths / 6000, hundredths / 100 % 60,
                hundredths % 100);
  return text;
}

}  // namespace report

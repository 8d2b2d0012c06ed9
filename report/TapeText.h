// Bytes from a tape (a header's name) made fit for any output, and the little formats every
// report shares. A name holds whatever bytes the machine stored: 0xA1 to 0xDF are its
// half-width katakana (JIS X 0201), other bytes from 0x80 have no meaning here.
#pragma once

#include <cstddef>
#include <string>

namespace report {

// The bytes as UTF-8: 0x20 to 0x7E as they are, 0xA1 to 0xDF as U+FF61 to U+FF9F, other bytes
// from 0x80 as U+FFFD, control characters (below 0x20, and 0x7F) as they are. Always valid
// UTF-8; for JSON, which escapes control characters itself.
std::string TapeUtf8(const std::string& bytes);

// TapeUtf8 with each control character shown as \xHH: for text that may reach a terminal, a
// label track or the memo, where it would act or split a line.
std::string PrintableTapeText(const std::string& bytes);

// "47414D45": the bytes as hex digits, so that a script still has them exactly.
std::string HexText(const std::string& bytes);

// "1 block", "2 blocks".
std::string Plural(std::size_t count, const char* one, const char* many);

// "0x7F": a byte as two hex digits.
std::string HexByte(unsigned value);
// "0x7000": a 16-bit word as four hex digits.
std::string HexWord(unsigned value);
// Seconds with millisecond precision, as the text reports show times.
std::string SecondsText(double seconds);
// Seconds as m:ss.cc, e.g. 62.345 as "1:02.35", as the memo shows times.
std::string TimeText(double seconds);

// How a medium shows times: the text and JSON reports in seconds, the window, the memo and the
// page in minutes.
enum class Clock { Seconds, Minutes };
// "62.345 s" or "1:02.35".
std::string TimeAt(double seconds, Clock clock);

}  // namespace report

// The sample-rate text stays text until a conversion starts; this turns it into the number the
// engine takes, or fails with the message the user sees.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace app {

// The text is no whole number; what() is "'<text>' is not a valid integer value".
class NotAnInteger : public std::invalid_argument {
 public:
  explicit NotAnInteger(const std::string& text);
};

// Accepts spaces (only the character ' ') in front, one optional sign, then either decimal
// digits in the signed 32-bit range or hexadecimal digits after "$", "x", "X", "0x" or "0X"
// whose value fits in 32 bits, read as a two's-complement pattern ("$FFFFFFFF" is -1). A sign
// before hexadecimal digits negates that pattern modulo 2^32, so "-$10" is -16 and
// "-$80000000" stays -2147483648. Nothing may follow the digits; the empty text fails.
std::int32_t StrToInt(const std::string& text);

}  // namespace app

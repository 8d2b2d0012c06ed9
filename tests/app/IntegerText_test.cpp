/*
 * Checks app::StrToInt, which turns text into a signed 32-bit integer, against two tables. Texts
 * in the first must give the listed value; texts in the second must throw, with a message that
 * quotes the text unchanged.
 */
#include "IntegerText.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

struct Valid {
  const char* text;
  std::int32_t value;
};

class StrToIntValid : public testing::TestWithParam<Valid> {};

TEST_P(StrToIntValid, GivesValue) {
  EXPECT_EQ(app::StrToInt(GetParam().text), GetParam().value) << GetParam().text;
}

// Hexadecimal digits fill a 32-bit pattern that is then read as signed, so $FFFFFFFF is -1. A sign
// in front negates that result: -$FFFFFFFF gives 1, and -$80000000 wraps round to INT32_MIN.
INSTANTIATE_TEST_SUITE_P(
    Texts, StrToIntValid,
    testing::Values(Valid{"22050", 22050}, Valid{"$5622", 22050}, Valid{"0x5622", 22050},
                    Valid{"0X5622", 22050}, Valid{"x5622", 22050}, Valid{"X5622", 22050},
                    Valid{"$abCD", 0xABCD}, Valid{" 22050", 22050}, Valid{"   +8000", 8000},
                    Valid{"-44100", -44100}, Valid{"0", 0}, Valid{"-0", 0},
                    Valid{"00044100", 44100}, Valid{"2147483647", INT32_MAX},
                    Valid{"-2147483648", INT32_MIN}, Valid{"$7FFFFFFF", INT32_MAX},
                    Valid{"$80000000", INT32_MIN}, Valid{"$FFFFFFFF", -1},
                    Valid{"$000000000010", 16},  // leading zeros do not count against 32 bits
                    Valid{"-$10", -16}, Valid{"+0x10", 16}, Valid{"-$FFFFFFFF", 1},
                    Valid{"-$80000000", INT32_MIN}));

class StrToIntInvalid : public testing::TestWithParam<std::string> {};

TEST_P(StrToIntInvalid, FailsWithMessage) {
  const std::string& text = GetParam();
  try {
    app::StrToInt(text);
    ADD_FAILURE() << "accepted '" << text << "'";
  } catch (const std::exception& failure) {
    EXPECT_EQ(std::string(failure.what()), "'" + text + "' is not a valid integer value");
  }
}

// Only leading spaces are accepted: a tab, or a space after the number, fails. The sign must
// precede the prefix, so "-$10" is valid and "$-10" is not. Decimal text is range checked, so
// 2147483648 fails although $80000000 passes.
INSTANTIATE_TEST_SUITE_P(Texts, StrToIntInvalid,
                         testing::Values("", " ", "abc", "22050 ", "22050x", "22 050", "\t22050",
                                         "22050\n", "+", "-", "+-5", "- 5", "$", "0x", "x", "$-10",
                                         "$G", "0x5622 ", "1e4", "22050.0", "2147483648",
                                         "-2147483649", "99999999999999999999", "$100000000",
                                         "0x123456789"));

}  // namespace

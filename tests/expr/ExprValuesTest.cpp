/*
 * Checks the value helpers behind the evaluator directly: reading and writing numbers, arithmetic
 * that throws EMathError on faults, rounding, case-insensitive search, and the date texts the date
 * functions use. Written numbers must read back unchanged. Dates are written as month/day/year
 * with a 24-hour time, counted in days from day 0, 12/30/1899.
 */
#include "expr/ExprValues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace tessaly {
namespace {

// Any text that is not wholly a decimal number reads as 0, including one with surrounding blanks,
// a comma, hex, inf, nan or an out-of-range 1e400. A sign, a leading or trailing point and leading
// zeros are accepted.
TEST(ExprValues, ReadsOnlyTextsThatAreEntirelyNumbers) {
  const struct {
    const char* text;
    double value;
  } cases[] = {
      {"2", 2},        {"-2.5", -2.5},  {"+1.5", 1.5},    {".5", 0.5},     {"1.", 1},
      {"1e3", 1000},   {"1E-2", 0.01},  {"1e+2", 100},    {"007", 7},
      {"", 0},         {" 1", 0},       {"1 ", 0},        {".", 0},        {"1e", 0},
      {"e1", 0},       {"1,5", 0},      {"0x10", 0},      {"inf", 0},      {"nan", 0},
      {"1e400", 0},    {"--1", 0},      {"1.2.3", 0},     {"abc", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(TextToNumber(c.text), c.value) << c.text;
}

// With fifteen significant digits, 1/3 gives fifteen threes and 2/3 rounds its last digit up to 7.
// The exponent form begins at 1e15 and below 0.0001, with a capital E and no plus sign or padded
// exponent; negative zero is written 0.
TEST(ExprValues, WritesFifteenSignificantDigitsWithAPoint) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {3, "3"},
      {0.25, "0.25"},
      {-3, "-3"},
      {0.1 + 0.2, "0.3"},
      {1.0 / 3, "0.333333333333333"},
      {2.0 / 3, "0.666666666666667"},
      {999999999999999, "999999999999999"},
      {1e15, "1E15"},
      {1.5e20, "1.5E20"},
      {0.0001, "0.0001"},
      {0.00001, "1E-5"},
      {-1.5e-7, "-1.5E-7"},
      {-0.0, "0"},
      {123456.789, "123456.789"},
  };
  for (const auto& c : cases) EXPECT_EQ(NumberToText(c.value), c.text) << c.text;
  // Every number written reads back.
  for (const auto& c : cases) EXPECT_EQ(NumberToText(TextToNumber(c.text)), c.text);
}

TEST(ExprValues, ArithmeticFaultsRaise) {
  const auto message = [](auto operation) -> std::string {
    try {
      operation();
    } catch (const EMathError& error) {
      return error.what();
    }
    return "no error";
  };
  EXPECT_EQ(message([] { CheckedDivide(1, 0); }), "Floating point division by zero");
  EXPECT_EQ(message([] { CheckedDivide(0, 0); }), "Invalid floating point operation");
  EXPECT_EQ(message([] { CheckedMultiply(1e308, 10); }), "Floating point overflow");
  // Addition overflows with the same text as multiplication.
  EXPECT_EQ(message([] { CheckedAdd(1.7e308, 1.7e308); }), "Floating point overflow");
  EXPECT_EQ(CheckedDivide(1, 4), 0.25);
}

TEST(ExprValues, RoundsHalvesToEven) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {2.5, "2"},   {3.5, "4"},  {-2.5, "-2"},  {2.4, "2"},  {2.6, "3"},
      {-0.4, "0"},  {0, "0"},    {1e20, "100000000000000000000"},
  };
  // Unlike NumberToText, RoundToText writes large results in full digits, as 1e20 shows.
  for (const auto& c : cases) EXPECT_EQ(RoundToText(c.value), c.text) << c.value;
}

// Positions count from 1 and 0 means not found, including for an empty part, an empty text, or a
// start past the last place the part could begin.
TEST(ExprValues, FindsPartsWithoutRegardToCase) {
  const struct {
    const char* text;
    const char* part;
    int64_t start;
    size_t position;
  } cases[] = {
      {"Setup.EXE", "exe", 1, 7},
      {"aXa", "a", 2, 3},
      {"abc", "A", 0, 1},  // a start below 1 counts as 1
      {"abc", "c", 3, 3},
      {"abc", "c", 4, 0},
      {"abc", "bc", 3, 0},
      {"abc", "abcd", 1, 0},
      {"abc", "", 1, 0},
      {"", "a", 1, 0},
      {"\xC0\xE1\xA8", "\xE0\xC1\xB8", 1, 1},  // Cyrillic letters of code page 1251
      {"\xC0", "\xE1", 1, 0},
      {"\xC9", "\xE9", 1, 1},  // fixed, whatever the machine's code page says of these bytes
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FindSubStrPosition(c.text, c.part, c.start), c.position) << c.text << " " << c.part;
  }
}

TEST(ExprValues, WritesDosTimesAsMonthDayYear) {
  // 2024-03-07 14:05:08: date (44 << 9) | (3 << 5) | 7, time (14 << 11) | (5 << 5) | 4.
  const uint32_t dos = ((44u << 9 | 3u << 5 | 7u) << 16) | (14u << 11 | 5u << 5 | 4u);
  EXPECT_EQ(DosDateTimeToText(dos), "03/07/2024 14:05:08");
  EXPECT_EQ(DosDateTimeToText(0xFFFFFFFF), "12/30/1899 00:00:00");  // no valid date
  EXPECT_EQ(DateTimeToText({}), "12/30/1899 00:00:00");
  // The second field counts milliseconds, so 3600 * 1000 is one hour, added to day 2, which is
  // 1/1/1900.
  EXPECT_EQ(DateTimeToText({2, 3600 * 1000}), "01/01/1900 01:00:00");
  // Days before day 0 are negative.
  EXPECT_EQ(DateTimeToText({-1, 0}), "12/29/1899 00:00:00");
}

TEST(ExprValues, ReadsDatesInTheFormTheyAreWritten) {
  // The second argument is the year used for a date given without one and for resolving two-digit
  // years.
  const auto read = [](const char* text) { return TextToDateTime(text, 2025); };
  EXPECT_EQ(read("12/30/1899 00:00:00"), (DateTimeValue{0, 0}));
  EXPECT_EQ(read("03/07/2024 14:05:08"), read("3/7/2024 2:05:08 PM"));
  EXPECT_EQ(DateTimeToText(read("03/07/2024 14:05:08")), "03/07/2024 14:05:08");
  EXPECT_EQ(read("1/1/1900"), (DateTimeValue{2, 0}));
  EXPECT_EQ(read("2/29/2024"), read("2/29/24"));     // two-digit years near the current one
  EXPECT_EQ(read("1/1/1980"), read("1/1/80"));
  EXPECT_EQ(read("3/7"), read("3/7/2025"));           // no year: the current one
  EXPECT_EQ(read("12:00 AM"), (DateTimeValue{0, 0}));  // a time alone
  // Blanks around the text are ignored; 10:30 is 10.5 * 3,600,000 = 37,800,000 ms on day 0.
  EXPECT_EQ(read(" 10:30 "), (DateTimeValue{0, 37800000}));
  EXPECT_LT(read("12/31/1899"), read("1/1/1900"));
  EXPECT_LT(read("1/1/1800"), read("1/2/1800"));  // ordered before the date system's day 0 too

  // Each text raises EConvertError, whose message quotes it. The rows cover an impossible day or
  // month, hour 24, minute 60, a PM hour past 12, an empty part and an extra part.
  for (const char* bad : {"", "x", "2/30/2024", "13/1/2024", "1/1/2024 24:00", "1/1/2024 x",
                          "1/1/2024 10:60", "13:00 PM", "1//2024", "1/1/2024/5"}) {
    try {
      read(bad);
      ADD_FAILURE() << "read " << bad;
    } catch (const EConvertError& error) {
      EXPECT_EQ(std::string(error.what()), "'" + std::string(bad) + "' is not a valid date and time");
    }
  }
}

}  // namespace
}  // namespace tessaly

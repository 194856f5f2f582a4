/*
 * Checks the engine's decimal conversions against std::to_chars and std::from_chars used as the
 * oracle: shortest, general-with-precision and fixed integral texts for writing, and whole-string
 * parsing for reading. The Library helpers wrap the standard calls, and SampleValues feeds
 * thousands of doubles from a seeded generator, so every run checks the same values. Parsed
 * results are compared bit for bit, so signed zeros and subnormals must match exactly. NaN texts
 * are checked on their own, since a NaN never compares equal.
 */
#include "support/DecimalText.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

// The conversions promise the texts of the C++ library's std::to_chars and std::from_chars, which
// the engine wrote and read before: the library is the oracle here.
namespace tessaly {
namespace {

// The text ends at the pointer to_chars returns. 400 bytes holds even the 309 digits of the
// largest double written in fixed form.
std::string LibraryShortest(double value) {
  char buffer[400];
  return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
}

std::string LibraryGeneral(double value, int precision) {
  char buffer[400];
  return std::string(
      buffer, std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, precision).ptr);
}

// Fixed format with precision 0 writes no fractional part. It is only given integral values, so
// the result is the exact digits of the integer.
std::string LibraryIntegral(double value) {
  char buffer[400];
  return std::string(
      buffer, std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 0).ptr);
}

// A result counts only when from_chars reports no error and consumed every character. Trailing
// text such as "1 " gives nullopt, and so does an overflowing text such as "1e400", which
// from_chars reports as result_out_of_range.
std::optional<double> LibraryParse(const std::string& text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Doubles from every part of the range: random bit patterns, integers of every size, values near
// the powers of two and ten, subnormals.
std::vector<double> SampleValues() {
  std::vector<double> values = {0.1, 0.3, 2.0 / 3, 1e23, 9.999999999999999e22, 5e-324,
                                2.2250738585072014e-308, 2.2250738585072009e-308,
                                1.7976931348623157e308, 123456789012345680000.0, 1e21, 1e15,
                                1e16, 1e-4, 1e-5, 1.5e-7, 100, 1000000, 9007199254740993.0,
                                0.5, 2.5, 1234567.5, -0.0, 0.0, HUGE_VAL, -HUGE_VAL};
  // The fixed seed makes the sample the same on every run, so a failure can be reproduced.
  std::mt19937_64 random(20240527);
  for (int i = 0; i < 4000; ++i) {
    // Any 64-bit pattern is a valid double. The patterns that are NaN are dropped.
    const double pattern = std::bit_cast<double>(random());
    if (!std::isnan(pattern)) values.push_back(pattern);
    // Shifting by a random 0 to 63 bits gives integers of every width. A shift of 0 keeps the top
    // bit, which makes the value negative after the cast.
    values.push_back(static_cast<double>(static_cast<int64_t>(random() >> (random() % 64))));
    // random() >> 11 keeps 53 bits, a full mantissa. Exponents from -1100 to 1099 reach the
    // subnormals and overflow to infinity.
    values.push_back(std::ldexp(static_cast<double>(random() >> 11), static_cast<int>(random() % 2200) - 1100));
    values.push_back(std::uniform_real_distribution<double>(-1e6, 1e6)(random));
  }
  return values;
}

TEST(DecimalText, WritesWhatTheLibraryWrites) {
  for (const double value : SampleValues()) {
    // The 17-digit text names the failing value in the report.
    SCOPED_TRACE(LibraryGeneral(value, 17));
    EXPECT_EQ(ShortestDecimalText(value), LibraryShortest(value));
    for (const int precision : {1, 6, 15, 17}) {
      EXPECT_EQ(GeneralDecimalText(value, precision), LibraryGeneral(value, precision));
    }
    // nearbyint rounds in the current rounding mode, so IntegralDecimalText only ever sees
    // integral values or infinities.
    const double integral = std::nearbyint(value);
    EXPECT_EQ(IntegralDecimalText(integral), LibraryIntegral(integral));
  }
}

TEST(DecimalText, TextsOfKnownValues) {
  struct Case {
    double value;
    const char* shortest;
    const char* general15;
  };
  // 9007199254740993.0 is 2^53 + 1, which no double holds. The literal rounds to 2^53, which is
  // why its shortest text ends in 2.
  const Case cases[] = {
      {0.1, "0.1", "0.1"},
      {1e6, "1e+06", "1000000"},
      {1.5e-7, "1.5e-07", "1.5e-07"},
      {1e15, "1e+15", "1e+15"},
      {123456.789, "123456.789", "123456.789"},
      {2.0 / 3, "0.6666666666666666", "0.666666666666667"},
      {0.1 + 0.2, "0.30000000000000004", "0.3"},
      {9007199254740993.0, "9007199254740992", "9.00719925474099e+15"},
      // Fixed is as short as scientific here, and the nearest fixed text is the exact integer.
      {188893174730615424.0, "188893174730615424", "1.88893174730615e+17"},
      {-0.0, "-0", "-0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ShortestDecimalText(c.value), c.shortest);
    EXPECT_EQ(GeneralDecimalText(c.value, 15), c.general15);
  }
  // The double nearest 1e300 written in fixed form is a 301-digit integer, with no decimal point.
  EXPECT_EQ(IntegralDecimalText(1e300), LibraryIntegral(1e300));
  EXPECT_EQ(IntegralDecimalText(1e300).size(), 301u);
}

TEST(DecimalText, ReadsWhatTheLibraryReads) {
  std::vector<std::string> texts = {
      "0", "-0", "12", "00012", ".5", "5.", "-.0e5", "1e400", "1e-400", "4.9e-324", "2e-324",
      "3e-324",
      // Just above and just below half the smallest subnormal.
      "2.4703282292062328e-324", "2.4703282292062327e-324",
      "1.7976931348623158e308", "1.7976931348623159e308", "0e999999999999", "1e-99999999999",
      "9007199254740993",
      "9007199254740993.00000000000000000000000000000000000000000000000000000000000000000001",
      "123456789012345678901234567890e-30", "inf", "-INF", "Infinity", "+1", "", "-", ".", "1e",
      "1e+", "e5", "0x10", " 1", "1 ", "infin", "nan(", "nan(a-b)", "1.2.3"};
  // A number with more digits than the reader keeps, whose last digit decides the rounding.
  texts.push_back("2.2250738585072011" + std::string(800, '0') + "1e-308");
  std::mt19937_64 random(7);
  for (int i = 0; i < 3000; ++i) {
    const double value = std::ldexp(static_cast<double>(random() >> 11), static_cast<int>(random() % 2200) - 1100);
    for (const int digits : {3, 16, 25}) {
      char text[64];
      // %.*e with 3, 16 and 25 digits after the point gives short texts that fall between doubles,
      // 17 significant digits, and more digits than any double needs.
      std::snprintf(text, sizeof text, "%.*e", digits, value);
      texts.emplace_back(text);
    }
  }
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    const std::optional<double> expected = LibraryParse(text);
    const std::optional<double> parsed = ParseDecimalText(text);
    // ASSERT ends the checks for this text when acceptance differs, so *parsed below is never read
    // from an empty optional.
    ASSERT_EQ(parsed.has_value(), expected.has_value());
    if (expected) {
      // Comparing the bits separates -0 from 0, which == would treat as equal.
      EXPECT_EQ(std::bit_cast<uint64_t>(*parsed), std::bit_cast<uint64_t>(*expected));
    }
  }
  // Only NaN-ness is checked: the payload and sign of the parsed NaN are not compared.
  for (const char* nan : {"nan", "NaN", "nan()", "nan(abc_1)", "-nan"}) {
    const std::optional<double> parsed = ParseDecimalText(nan);
    ASSERT_TRUE(parsed) << nan;
    EXPECT_TRUE(std::isnan(*parsed)) << nan;
  }
}

}  // namespace
}  // namespace tessaly

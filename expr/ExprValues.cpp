/*
 * Converts the expression language's text values to and from numbers and date-times. It also
 * supplies checked arithmetic, rounding and case-folded substring search. Arithmetic raises
 * EMathError on non-finite results or division by zero. Dates count days from 1899-12-30 through
 * DaysFromCivil and CivilFromDays, and times count milliseconds within the day. ScanDate and
 * ScanTime walk a DateScanner and return false on failure; TextToDateTime turns that into
 * EConvertError.
 */
#include "expr/ExprValues.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "support/DecimalText.h"
#include "support/StrUtils.h"

namespace tessaly {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The whole text is a decimal number: [sign] digits [. digits] [e [sign] digits], with at least one
// digit before or after the point.
bool IsDecimalNumber(std::string_view text) {
  size_t i = 0;
  const size_t n = text.size();
  if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
  size_t digits = 0;
  while (i < n && IsDigit(text[i])) ++i, ++digits;
  if (i < n && text[i] == '.') {
    ++i;
    while (i < n && IsDigit(text[i])) ++i, ++digits;
  }
  // "-.5" and "3." pass, while "." and "+" fail here; "1e" fails below because it has no exponent
  // digits.
  if (digits == 0) return false;
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
    size_t exponentDigits = 0;
    while (i < n && IsDigit(text[i])) ++i, ++exponentDigits;
    if (exponentDigits == 0) return false;
  }
  return i == n;
}

double Checked(double result) {
  // Infinities and NaN alike raise the overflow message.
  if (!std::isfinite(result)) throw EMathError(std::string(kOverflowMessage));
  return result;
}

// Upper case of the letters a-z and the lower-case letters of code page 1251; every other byte
// maps to itself. Fixed, whatever the machine's code page.
constexpr std::array<unsigned char, 256> MakeFindTable() {
  std::array<unsigned char, 256> table{};
  for (unsigned i = 0; i < 256; ++i) table[i] = static_cast<unsigned char>(i);
  for (unsigned c = 'a'; c <= 'z'; ++c) table[c] = static_cast<unsigned char>(c - 32);
  // The bytes 0xE0 to 0xFF are shifted down by 32 like a-z; the pairs below then map further
  // single bytes.
  for (unsigned c = 0xE0; c <= 0xFF; ++c) table[c] = static_cast<unsigned char>(c - 32);
  constexpr std::pair<unsigned char, unsigned char> kCyrillic[] = {
      {0x83, 0x81}, {0x90, 0x80}, {0x9A, 0x8A}, {0x9C, 0x8C}, {0x9D, 0x8D}, {0x9E, 0x8E},
      {0x9F, 0x8F}, {0xA2, 0xA1}, {0xB3, 0xB2}, {0xB4, 0xA5}, {0xB8, 0xA8}, {0xBA, 0xAA},
      {0xBC, 0xA3}, {0xBE, 0xBD}, {0xBF, 0xAF}};
  for (const auto& [lower, upper] : kCyrillic) table[lower] = upper;
  return table;
}
constexpr std::array<unsigned char, 256> kFindUpper = MakeFindTable();

// Days from 1970-01-01 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // January and February count with the previous year, so each year runs March to February and a
  // leap day falls at a year's end.
  y -= m <= 2;
  // Floor division: for negative years the 399 makes the quotient round down rather than toward
  // zero.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  // This is the day within the March-based year: March 1 is 0, and January 1 gives (153*10+2)/5 =
  // 306.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // Each 400-year era is 146097 days; the final subtraction makes 1970-01-01 day 0.
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

struct CivilDate {
  int64_t year;
  unsigned month;
  unsigned day;
};

CivilDate CivilFromDays(int64_t z) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  return {y + (m <= 2), m, d};
}

// This evaluates to -25569, so 1970-01-01 is day 25569 and 1899-12-31 is day 1 of the date system.
const int64_t kEpochDays = DaysFromCivil(1899, 12, 30);  // day 0 of the date system

bool IsLeapYear(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

bool IsValidDate(int64_t y, unsigned m, unsigned d) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Only years 1 to 9999 are accepted.
  if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1) return false;
  return d <= kDays[m - 1] + (m == 2 && IsLeapYear(y) ? 1u : 0u);
}

// A scanner for the date and time texts.
class DateScanner {
 public:
  explicit DateScanner(std::string_view text) : text_(text) {}

  size_t Pos() const { return pos_; }
  void Seek(size_t pos) { pos_ = pos; }
  bool AtEnd() const { return pos_ >= text_.size(); }
  void SkipBlanks() {
    while (pos_ < text_.size() && text_[pos_] == ' ') ++pos_;
  }
  bool Char(char c) {
    SkipBlanks();
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  // Up to 9 digits after optional blanks; `length` receives the digit count.
  bool Number(int64_t& value, size_t& length) {
    SkipBlanks();
    value = 0;
    length = 0;
    while (pos_ < text_.size() && IsDigit(text_[pos_])) {
      // A tenth digit fails the number, which keeps the value below one billion.
      if (++length > 9) return false;
      value = value * 10 + (text_[pos_++] - '0');
    }
    return length > 0;
  }
  // "AM" or "PM" without regard to case: 0 for none, 1 for AM, 2 for PM.
  int Meridiem() {
    SkipBlanks();
    // Two characters must remain, the second being M; otherwise nothing is consumed and 0 is
    // returned.
    if (text_.size() - pos_ < 2 || (text_[pos_ + 1] != 'M' && text_[pos_ + 1] != 'm')) return 0;
    const char c = text_[pos_];
    const int kind = (c == 'A' || c == 'a') ? 1 : (c == 'P' || c == 'p') ? 2 : 0;
    if (kind != 0) pos_ += 2;
    return kind;
  }

 private:
  std::string_view text_;
  size_t pos_ = 0;
};

bool ScanDate(DateScanner& scan, int currentYear, int64_t& days) {
  int64_t month = 0, day = 0, year = currentYear;
  size_t length = 0;
  // Month comes before day. Blanks may sit around each part, because Char and Number skip them.
  if (!scan.Number(month, length) || !scan.Char('/') || !scan.Number(day, length)) return false;
  if (scan.Char('/')) {
    if (!scan.Number(year, length)) return false;
    // length is the year's digit count. A short year lands within 100 years from currentYear - 50:
    // with 2024 the pivot is 1974, so 30 becomes 2030 and 80 becomes 1980.
    if (length <= 2) {
      const int64_t pivot = currentYear - 50;
      year += pivot - pivot % 100;
      if (year < pivot) year += 100;
    }
  }
  if (!IsValidDate(year, static_cast<unsigned>(month), static_cast<unsigned>(day))) return false;
  days = DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) - kEpochDays;
  return true;
}

bool ScanTime(DateScanner& scan, int64_t& milliseconds) {
  int64_t hour = 0, minute = 0, second = 0, millisecond = 0;
  size_t length = 0;
  // Minutes, seconds and milliseconds are optional, and each may appear only after the one before
  // it.
  if (!scan.Number(hour, length)) return false;
  if (scan.Char(':')) {
    if (!scan.Number(minute, length)) return false;
    if (scan.Char(':')) {
      if (!scan.Number(second, length)) return false;
      if (scan.Char('.') && !scan.Number(millisecond, length)) return false;
    }
  }
  const int meridiem = scan.Meridiem();
  // 12 AM becomes hour 0 and 12 PM stays 12; 1 PM becomes 13, and 13 PM fails.
  if (meridiem != 0) {
    if (hour > 12) return false;
    if (hour == 12) hour = 0;
    if (meridiem == 2) hour += 12;
  }
  if (hour > 23 || minute > 59 || second > 59 || millisecond > 999) return false;
  // For 13:05:30.250 this gives 47130250.
  milliseconds = ((hour * 60 + minute) * 60 + second) * 1000 + millisecond;
  return true;
}

}  // namespace

double TextToNumber(std::string_view text) {
  // Anything that is not entirely a decimal number, including the empty text or "12abc", gives 0.
  if (!IsDecimalNumber(text)) return 0;
  if (text.front() == '+') text.remove_prefix(1);  // the decimal reader takes no plus sign
  return ParseDecimalText(text).value_or(0);
}

std::string NumberToText(double value) {
  if (!std::isfinite(value)) throw EMathError(std::string(kOverflowMessage));
  if (value == 0) return "0";
  const std::string written = GeneralDecimalText(value, 15);
  const size_t e = written.find('e');
  if (e == std::string::npos) return written;
  // "1.5e-07" is written "1.5E-7", "1e+15" is written "1E15".
  std::string text = written.substr(0, e);
  text += 'E';
  std::string_view exponent = std::string_view(written).substr(e + 1);
  if (exponent.front() == '-') text += '-';
  if (exponent.front() == '-' || exponent.front() == '+') exponent.remove_prefix(1);
  while (exponent.size() > 1 && exponent.front() == '0') exponent.remove_prefix(1);
  text += exponent;
  return text;
}

double CheckedAdd(double a, double b) { return Checked(a + b); }
double CheckedSubtract(double a, double b) { return Checked(a - b); }
double CheckedMultiply(double a, double b) { return Checked(a * b); }

double CheckedDivide(double a, double b) {
  if (b == 0) {
    // 0/0 raises the invalid-operation message; any other x/0 raises the zero-divide one.
    throw EMathError(std::string(a == 0 ? kInvalidOpMessage : kZeroDivideMessage));
  }
  return Checked(a / b);
}

std::string RoundToText(double value) {
  double rounded = std::nearbyint(value);  // the default rounding mode sends halves to even
  // This catches -0 from values such as -0.4, so no minus sign is written.
  if (rounded == 0) return "0";
  return IntegralDecimalText(rounded);
}

// Returns the 1-based position of the first case-folded match at or after start, or 0. For
// example, "abcabc" searched for "BC" from 3 returns 5.
size_t FindSubStrPosition(std::string_view text, std::string_view part, int64_t start) {
  if (text.empty() || part.empty()) return 0;
  if (start < 1) start = 1;
  if (part.size() > text.size()) return 0;
  const size_t last = text.size() - part.size();  // 0-based last place where part fits
  // A start past the last place where part fits finds nothing.
  if (static_cast<uint64_t>(start - 1) > last) return 0;
  for (auto i = static_cast<size_t>(start - 1); i <= last; ++i) {
    size_t j = 0;
    while (j < part.size() && kFindUpper[static_cast<unsigned char>(text[i + j])] ==
                                  kFindUpper[static_cast<unsigned char>(part[j])]) {
      ++j;
    }
    if (j == part.size()) return i + 1;
  }
  return 0;
}

std::string DateTimeToText(const DateTimeValue& value) {
  // Adding kEpochDays turns a date-system day back into days from 1970-01-01.
  const CivilDate date = CivilFromDays(value.days + kEpochDays);
  const int64_t seconds = value.milliseconds / 1000;
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%02u/%02u/%04lld %02lld:%02lld:%02lld", date.month,
                date.day, static_cast<long long>(date.year),
                static_cast<long long>(seconds / 3600), static_cast<long long>(seconds / 60 % 60),
                static_cast<long long>(seconds % 60));
  return buffer;
}

std::string DosDateTimeToText(uint32_t dosDateTime) {
  // In the DOS packing, the high word holds years since 1980 in bits 9-15, the month in 5-8 and
  // the day in 0-4. The low word holds the hour, the minute and halved seconds. So 0x58210000
  // gives 01/01/2024 00:00:00.
  const uint32_t date = dosDateTime >> 16;
  const uint32_t time = dosDateTime & 0xFFFF;
  const int64_t year = 1980 + (date >> 9);
  const unsigned month = (date >> 5) & 15;
  const unsigned day = date & 31;
  const unsigned hour = time >> 11;
  const unsigned minute = (time >> 5) & 63;
  const unsigned second = (time & 31) * 2;
  if (!IsValidDate(year, month, day) || hour > 23 || minute > 59 || second > 59) {
    // An impossible date or time, such as month 0, gives the text of a default DateTimeValue.
    return DateTimeToText({});
  }
  return DateTimeToText({DaysFromCivil(year, month, day) - kEpochDays,
                         ((hour * 60 + minute) * 60 + second) * 1000});
}

DateTimeValue TextToDateTime(std::string_view text, int currentYear) {
  DateScanner scan(text);
  DateTimeValue value;
  bool valid = ScanDate(scan, currentYear, value.days);
  if (valid) {
    scan.SkipBlanks();
    if (!scan.AtEnd()) valid = ScanTime(scan, value.milliseconds);
  } else {
    // Without a leading date, the text is reread from its start as a time alone on day 0: "12:30"
    // fails at the missing "/" and then parses as a time.
    scan.Seek(0);
    value.days = 0;
    valid = ScanTime(scan, value.milliseconds);
  }
  scan.SkipBlanks();
  // Any text left after the date or time rejects the whole text.
  if (!valid || !scan.AtEnd()) {
    throw EConvertError("'" + std::string(text) + "' is not a valid date and time");
  }
  return value;
}

}  // namespace tessaly

// How the installer's expressions read and write their values: numbers, integers, dates and
// version texts. Every value of an expression is a string; these are the conversions its operators
// and functions apply.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tessaly {

// A text that should be a date, and is not: "'%s' is not a valid date and time".
class EConvertError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A floating-point fault: division by zero, an invalid operation (0 / 0), an overflow.
class EMathError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr std::string_view kZeroDivideMessage = "Floating point division by zero";
inline constexpr std::string_view kInvalidOpMessage = "Invalid floating point operation";
inline constexpr std::string_view kOverflowMessage = "Floating point overflow";

// Reads a decimal number with "." as the decimal point: optional sign, digits, fraction, exponent.
// Any text that is not entirely such a number (the empty text, blanks, "inf", a number out of the
// range of a double) counts as 0.
double TextToNumber(std::string_view text);

// Writes a number in the general form with up to 15 significant digits and no trailing zeros:
// fixed notation for decimal exponents -5 < e < 15, else "1.5E-7" / "1E15". The decimal point is
// always ".", so that every number written reads back. Raises EMathError (overflow) for a value
// that is not finite; -0 is written "0".
std::string NumberToText(double value);

// The arithmetic of the operators, raising EMathError where the processor would fault.
double CheckedAdd(double a, double b);
double CheckedSubtract(double a, double b);
double CheckedMultiply(double a, double b);
double CheckedDivide(double a, double b);

// The number rounded to the nearest integer, halves to the even neighbour, in decimal.
std::string RoundToText(double value);

// 1-based position of the first occurrence of `part` in `text` at or after `start` (below 1 counts
// as 1), matching letters without regard to case (a-z and the Cyrillic letters of code page 1251);
// 0 when there is none or either text is empty.
size_t FindSubStrPosition(std::string_view text, std::string_view part, int64_t start);

// A moment as days since 1899-12-30 and milliseconds into the day, ordered chronologically.
struct DateTimeValue {
  int64_t days = 0;
  int64_t milliseconds = 0;
  friend auto operator<=>(const DateTimeValue&, const DateTimeValue&) = default;
};

// "mm/dd/yyyy hh:mm:ss" of a packed DOS date and time (date in the high word); a value whose date
// part is not a valid date gives the zero date, "12/30/1899 00:00:00".
std::string DosDateTimeToText(uint32_t dosDateTime);
std::string DateTimeToText(const DateTimeValue& value);

// Reads a date and time written month/day/year with "/" and hours:minutes[:seconds[.ms]] with ":"
// (either part may stand alone; a two-digit year lies within 50 years of `currentYear`, a missing
// year is `currentYear`; AM or PM may follow the time). Raises EConvertError otherwise.
DateTimeValue TextToDateTime(std::string_view text, int currentYear);

}  // namespace tessaly

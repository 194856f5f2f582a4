// Exact conversions between doubles and decimal text, written here instead of taken from the C++
// library: its floating-point std::to_chars and std::from_chars carry large tables (over 200 KB in
// a statically linked program), while the engine converts a few numbers per condition or property.
// Each function writes or reads exactly what the named std:: call does, so the texts the engine
// writes stay the same; the slow cases are computed with exact big integers.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tessaly {

// The shortest text that reads back as `value`, as std::to_chars(value) writes it: the fixed or the
// scientific form ("1e+06"), whichever is shorter, fixed on a tie; "inf", "-inf", "nan".
std::string ShortestDecimalText(double value);

// `value` rounded to `precision` significant digits (1 to 17), as std::to_chars(value,
// std::chars_format::general, precision) and printf's "%.*g" write it: trailing zeros dropped,
// the scientific form ("1.5e-07") when the exponent is below -4 or reaches the precision.
std::string GeneralDecimalText(double value, int precision);

// Every digit of `value`'s integral part, as std::to_chars(value, std::chars_format::fixed, 0)
// writes an integral value.
std::string IntegralDecimalText(double value);

// The double nearest to the whole of `text`, as std::from_chars(text, value) reads it: an optional
// "-", digits with an optional "." and exponent, or "inf", "infinity", "nan", "nan(...)" in any
// case. Nothing when the text is not entirely such a number, or its value overflows or underflows
// to zero.
std::optional<double> ParseDecimalText(std::string_view text);

}  // namespace tessaly

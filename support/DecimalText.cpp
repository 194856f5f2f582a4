#include "support/DecimalText.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

namespace tessaly {

namespace {

constexpr int kMantissaBits = 52;
constexpr uint64_t kHiddenBit = uint64_t{1} << kMantissaBits;
constexpr int kExponentBias = 1075;     // a double is mantissa * 2^(biased exponent - 1075)
constexpr int kSmallestExponent = -1074;  // the binary exponent of every subnormal
constexpr double kLog10Of2 = 0.30102999566398119521;

// A decimal text decides its double with at most 767 significant digits; the digits after the
// first kKeptDigits only matter by being zero or not.
constexpr size_t kKeptDigits = 780;

// An unsigned integer wide enough for every ratio below: a text's kKeptDigits digits against
// 10^1110, or a double scaled by 2^1076 and 10^330.
class BigInteger {
 public:
  explicit BigInteger(uint64_t value = 0) {
    limbs_[0] = static_cast<uint32_t>(value);
    limbs_[1] = static_cast<uint32_t>(value >> 32);
    size_ = limbs_[1] ? 2 : limbs_[0] ? 1 : 0;
  }

  void MultiplyAdd(uint32_t factor, uint32_t addend = 0) {
    uint64_t carry = addend;
    for (int i = 0; i < size_; ++i) {
      const uint64_t product = uint64_t{limbs_[i]} * factor + carry;
      limbs_[i] = static_cast<uint32_t>(product);
      carry = product >> 32;
    }
    if (carry) limbs_[size_++] = static_cast<uint32_t>(carry);
  }

  void MultiplyByPowerOf10(int exponent) {
    for (; exponent >= 9; exponent -= 9) MultiplyAdd(1000000000);
    static constexpr uint32_t kSmallPowers[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000,
                                                100000000};
    if (exponent > 0) MultiplyAdd(kSmallPowers[exponent]);
  }

  void ShiftLeft(int bits) {
    if (size_ == 0) return;
    const int limbShift = bits / 32;
    const int bitShift = bits % 32;
    limbs_[size_] = 0;
    for (int i = size_; i >= 0; --i) {
      const uint32_t high = limbs_[i] << bitShift;
      const uint32_t low = (bitShift && i > 0) ? limbs_[i - 1] >> (32 - bitShift) : 0;
      limbs_[i + limbShift] = high | low;
    }
    for (int i = 0; i < limbShift; ++i) limbs_[i] = 0;
    size_ += limbShift + 1;
    Trim();
  }

  void ShiftRightByOne() {
    for (int i = 0; i < size_; ++i) {
      const uint32_t next = i + 1 < size_ ? limbs_[i + 1] : 0;
      limbs_[i] = (limbs_[i] >> 1) | (next << 31);
    }
    Trim();
  }

  void Add(const BigInteger& other) {
    uint64_t carry = 0;
    const int size = size_ > other.size_ ? size_ : other.size_;
    for (int i = 0; i < size; ++i) {
      const uint64_t sum = uint64_t{i < size_ ? limbs_[i] : 0} +
                           (i < other.size_ ? other.limbs_[i] : 0) + carry;
      limbs_[i] = static_cast<uint32_t>(sum);
      carry = sum >> 32;
    }
    size_ = size;
    if (carry) limbs_[size_++] = static_cast<uint32_t>(carry);
  }

  // Only when other is not larger.
  void Subtract(const BigInteger& other) {
    int64_t borrow = 0;
    for (int i = 0; i < size_; ++i) {
      const int64_t difference =
          int64_t{limbs_[i]} - (i < other.size_ ? other.limbs_[i] : 0) - borrow;
      limbs_[i] = static_cast<uint32_t>(difference);
      borrow = difference < 0 ? 1 : 0;
    }
    Trim();
  }

  int BitLength() const {
    return size_ == 0 ? 0 : 32 * (size_ - 1) + std::bit_width(limbs_[size_ - 1]);
  }

  friend int Compare(const BigInteger& a, const BigInteger& b) {
    if (a.size_ != b.size_) return a.size_ < b.size_ ? -1 : 1;
    for (int i = a.size_ - 1; i >= 0; --i) {
      if (a.limbs_[i] != b.limbs_[i]) return a.limbs_[i] < b.limbs_[i] ? -1 : 1;
    }
    return 0;
  }

 private:
  void Trim() {
    while (size_ > 0 && limbs_[size_ - 1] == 0) --size_;
  }

  static constexpr int kLimbs = 136;
  std::array<uint32_t, kLimbs> limbs_{};  // lowest first
  int size_ = 0;                          // limbs up to the highest non-zero one
};

int CompareSum(const BigInteger& a, const BigInteger& b, const BigInteger& c) {
  BigInteger sum = a;
  sum.Add(b);
  return Compare(sum, c);
}

// The decimal digit r / s (below 10) of a generation step; r keeps the remainder.
int QuotientDigit(BigInteger& r, const BigInteger& s) {
  int digit = 0;
  while (Compare(r, s) >= 0) {
    r.Subtract(s);
    ++digit;
  }
  return digit;
}

// A finite positive double as mantissa * 2^exponent.
struct BinaryValue {
  uint64_t mantissa;
  int exponent;
  bool lowerGapHalved;  // a power of two above the subnormals: the double below it is nearer
};

BinaryValue Decompose(double value) {
  const auto bits = std::bit_cast<uint64_t>(value);
  const auto biased = static_cast<int>((bits >> kMantissaBits) & 0x7FF);
  const uint64_t fraction = bits & (kHiddenBit - 1);
  if (biased == 0) return {fraction, kSmallestExponent, false};
  return {fraction | kHiddenBit, biased - kExponentBias, fraction == 0 && biased > 1};
}

// A lower bound of log10(value) rounded up: never above the exponent k with value < 10^k.
int EstimateDecimalExponent(const BinaryValue& value) {
  const int highBit = value.exponent + std::bit_width(value.mantissa) - 1;
  return static_cast<int>(std::ceil(highBit * kLog10Of2 - 1e-10));
}

// Digits d1 d2 ... with value = 0.d1d2... * 10^exponent.
struct DecimalDigits {
  std::string digits;
  int exponent = 0;
};

// The shortest digits inside the interval of texts that read back as the value (its ends belong to
// it when the mantissa is even, as reading rounds halves to even), the nearest such digits to the
// value, halves to an even last digit.
DecimalDigits ShortestDigits(const BinaryValue& value) {
  const bool inclusive = value.mantissa % 2 == 0;
  const int halved = value.lowerGapHalved ? 1 : 0;
  // value = r / s; the interval reaches mMinus / s below and mPlus / s above it.
  BigInteger r(value.mantissa), s(2), mPlus(1), mMinus(1);
  if (value.exponent >= 0) {
    r.ShiftLeft(value.exponent + 1 + halved);
    s.ShiftLeft(halved);
    mPlus.ShiftLeft(value.exponent + halved);
    mMinus.ShiftLeft(value.exponent);
  } else {
    r.ShiftLeft(1 + halved);
    s.ShiftLeft(-value.exponent + halved);
    mPlus.ShiftLeft(halved);
  }
  DecimalDigits result;
  result.exponent = EstimateDecimalExponent(value);
  if (result.exponent >= 0) {
    s.MultiplyByPowerOf10(result.exponent);
  } else {
    r.MultiplyByPowerOf10(-result.exponent);
    mPlus.MultiplyByPowerOf10(-result.exponent);
    mMinus.MultiplyByPowerOf10(-result.exponent);
  }
  const auto reachesHigh = [&] {
    const int c = CompareSum(r, mPlus, s);
    return inclusive ? c >= 0 : c > 0;
  };
  while (reachesHigh()) {
    s.MultiplyAdd(10);
    ++result.exponent;
  }
  for (;;) {
    r.MultiplyAdd(10);
    mPlus.MultiplyAdd(10);
    mMinus.MultiplyAdd(10);
    const int digit = QuotientDigit(r, s);
    const int low = Compare(r, mMinus);
    const bool lowReached = inclusive ? low <= 0 : low < 0;
    const bool highReached = reachesHigh();
    if (!lowReached && !highReached) {
      result.digits += static_cast<char>('0' + digit);
      continue;
    }
    bool up = highReached;
    if (lowReached && highReached) {
      BigInteger twice = r;
      twice.ShiftLeft(1);
      const int c = Compare(twice, s);
      up = c > 0 || (c == 0 && digit % 2 == 1);
    }
    result.digits += static_cast<char>('0' + digit + (up ? 1 : 0));
    return result;
  }
}

// The value's first `count` significant digits, rounded to nearest with halves to even; when
// `count` is 0, every digit of its integral part.
DecimalDigits RoundedDigits(const BinaryValue& value, int count) {
  BigInteger r(value.mantissa), s(1);
  if (value.exponent >= 0) {
    r.ShiftLeft(value.exponent);
  } else {
    s.ShiftLeft(-value.exponent);
  }
  DecimalDigits result;
  result.exponent = EstimateDecimalExponent(value);
  if (result.exponent >= 0) {
    s.MultiplyByPowerOf10(result.exponent);
  } else {
    r.MultiplyByPowerOf10(-result.exponent);
  }
  while (Compare(r, s) >= 0) {
    s.MultiplyAdd(10);
    ++result.exponent;
  }
  if (count == 0) count = result.exponent;
  for (int i = 0; i < count; ++i) {
    r.MultiplyAdd(10);
    result.digits += static_cast<char>('0' + QuotientDigit(r, s));
  }
  r.ShiftLeft(1);
  const int c = Compare(r, s);
  if (c < 0 || (c == 0 && (result.digits.back() - '0') % 2 == 0)) return result;
  size_t i = result.digits.size();
  while (i > 0 && result.digits[i - 1] == '9') result.digits[--i] = '0';
  if (i == 0) {
    result.digits.insert(result.digits.begin(), '1');
    result.digits.pop_back();
    ++result.exponent;
  } else {
    ++result.digits[i - 1];
  }
  return result;
}

std::string IntegerDigits(uint64_t value) {
  char buffer[20];
  size_t length = 0;
  do {
    buffer[length++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  std::string digits(length, '0');
  for (size_t i = 0; i < length; ++i) digits[i] = buffer[length - 1 - i];
  return digits;
}

// An integral value below 2^53 as its digits without trailing zeros: the exact value is then also
// the shortest text that reads back as it, as its neighbours lie a whole unit or less away.
std::optional<DecimalDigits> SmallIntegerDigits(double value) {
  if (!(value < 9007199254740992.0) || value != std::floor(value)) return std::nullopt;
  DecimalDigits result;
  result.digits = IntegerDigits(static_cast<uint64_t>(value));
  result.exponent = static_cast<int>(result.digits.size());
  return result;
}

void DropTrailingZeros(std::string& digits) {
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
}

std::string ScientificText(const DecimalDigits& number) {
  std::string text(1, number.digits[0]);
  if (number.digits.size() > 1) {
    text += '.';
    text.append(number.digits, 1);
  }
  const int exponent = number.exponent - 1;
  text += exponent < 0 ? "e-" : "e+";
  const std::string exponentDigits = IntegerDigits(static_cast<uint64_t>(exponent < 0 ? -exponent : exponent));
  if (exponentDigits.size() < 2) text += '0';
  return text + exponentDigits;
}

std::string FixedText(const DecimalDigits& number) {
  const auto count = static_cast<int>(number.digits.size());
  if (number.exponent <= 0) {
    return "0." + std::string(static_cast<size_t>(-number.exponent), '0') + number.digits;
  }
  if (number.exponent >= count) {
    return number.digits + std::string(static_cast<size_t>(number.exponent - count), '0');
  }
  std::string text = number.digits.substr(0, static_cast<size_t>(number.exponent));
  text += '.';
  text.append(number.digits, static_cast<size_t>(number.exponent));
  return text;
}

std::optional<std::string> SpecialText(double value) {
  if (std::isnan(value)) return std::signbit(value) ? "-nan" : "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  if (value == 0) return std::signbit(value) ? "-0" : "0";
  return std::nullopt;
}

bool StartsWithNoCase(std::string_view text, std::string_view lowerPrefix) {
  if (text.size() < lowerPrefix.size()) return false;
  for (size_t i = 0; i < lowerPrefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lowerPrefix[i]) return false;
  }
  return true;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// "inf", "infinity", "nan" or "nan(" letters, digits and underscores ")", without the sign.
std::optional<double> ParseSpecial(std::string_view text) {
  if (StartsWithNoCase(text, "inf")) {
    if (text.size() == 3 || (text.size() == 8 && StartsWithNoCase(text, "infinity"))) {
      return HUGE_VAL;
    }
    return std::nullopt;
  }
  if (!StartsWithNoCase(text, "nan")) return std::nullopt;
  text.remove_prefix(3);
  if (!text.empty()) {
    if (text.front() != '(' || text.back() != ')') return std::nullopt;
    for (const char c : text.substr(1, text.size() - 2)) {
      const bool allowed = IsDigit(c) || c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
      if (!allowed) return std::nullopt;
    }
  }
  return std::nan("");
}

// A text's number as significant digits times 10^exponent.
struct DecimalNumber {
  std::string digits;  // no leading zeros; empty for zero
  int64_t exponent = 0;
};

std::optional<DecimalNumber> ParseDigits(std::string_view text) {
  DecimalNumber number;
  bool droppedNonZero = false;
  size_t i = 0;
  size_t mantissaDigits = 0;
  const auto take = [&](char c, bool fraction) {
    ++mantissaDigits;
    if (number.digits.empty() && c == '0') {
      if (fraction) --number.exponent;
      return;
    }
    if (number.digits.size() < kKeptDigits) {
      number.digits += c;
      if (fraction) --number.exponent;
    } else {
      if (!fraction) ++number.exponent;
      droppedNonZero = droppedNonZero || c != '0';
    }
  };
  for (; i < text.size() && IsDigit(text[i]); ++i) take(text[i], false);
  if (i < text.size() && text[i] == '.') {
    for (++i; i < text.size() && IsDigit(text[i]); ++i) take(text[i], true);
  }
  if (mantissaDigits == 0) return std::nullopt;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i == text.size()) return std::nullopt;
    int64_t exponent = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i) {
      // Far beyond any double's range; more digits change nothing but could overflow.
      if (exponent < 100000000) exponent = exponent * 10 + (text[i] - '0');
    }
    number.exponent += negative ? -exponent : exponent;
  }
  if (i != text.size()) return std::nullopt;
  // The kept digits lie below the number, and the number below the kept digits plus one unit of
  // their last place: a last digit 1 stands for the dropped digits without changing the rounding.
  if (droppedNonZero) {
    number.digits += '1';
    --number.exponent;
  }
  while (!number.digits.empty() && number.digits.back() == '0') {
    number.digits.pop_back();
    ++number.exponent;
  }
  return number;
}

// floor(a / b) for a below b * 2^55; a keeps the remainder.
uint64_t DivideSmallQuotient(BigInteger& a, const BigInteger& b) {
  BigInteger shifted = b;
  shifted.ShiftLeft(54);
  uint64_t quotient = 0;
  for (int bit = 54; bit >= 0; --bit) {
    if (Compare(a, shifted) >= 0) {
      a.Subtract(shifted);
      quotient |= uint64_t{1} << bit;
    }
    shifted.ShiftRightByOne();
  }
  return quotient;
}

// The double nearest to digits * 10^exponent (halves to even); infinity or zero outside the range.
double NearestDouble(const DecimalNumber& number) {
  static constexpr double kExactPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                            1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                            1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  const auto count = static_cast<int64_t>(number.digits.size());
  if (count - 1 + number.exponent > 308) return HUGE_VAL;
  if (count + number.exponent < -324) return 0;
  // Up to 15 digits and powers up to 10^22 are exact doubles: one correctly rounded operation.
  if (count <= 15 && number.exponent >= -22 && number.exponent <= 22) {
    uint64_t integer = 0;
    for (const char c : number.digits) integer = integer * 10 + static_cast<uint64_t>(c - '0');
    const auto digits = static_cast<double>(integer);
    return number.exponent >= 0 ? digits * kExactPowers[number.exponent]
                                : digits / kExactPowers[-number.exponent];
  }
  BigInteger numerator, denominator(1);
  for (const char c : number.digits) numerator.MultiplyAdd(10, static_cast<uint32_t>(c - '0'));
  if (number.exponent >= 0) {
    numerator.MultiplyByPowerOf10(static_cast<int>(number.exponent));
  } else {
    denominator.MultiplyByPowerOf10(static_cast<int>(-number.exponent));
  }
  // value = quotient * 2^-shift with the quotient in [2^52, 2^53), or with the smallest exponent
  // for a subnormal value.
  int shift = 53 - (numerator.BitLength() - denominator.BitLength());
  for (;;) {
    if (shift > -kSmallestExponent) shift = -kSmallestExponent;
    BigInteger a = numerator, b = denominator;
    if (shift >= 0) {
      a.ShiftLeft(shift);
    } else {
      b.ShiftLeft(-shift);
    }
    uint64_t quotient = DivideSmallQuotient(a, b);
    if (quotient >= 2 * kHiddenBit) {
      --shift;
      continue;
    }
    if (quotient < kHiddenBit && shift < -kSmallestExponent) {
      ++shift;
      continue;
    }
    a.ShiftLeft(1);
    const int c = Compare(a, b);
    if (c > 0 || (c == 0 && quotient % 2 == 1)) ++quotient;
    return std::ldexp(static_cast<double>(quotient), -shift);
  }
}

}  // namespace

std::string ShortestDecimalText(double value) {
  if (const auto special = SpecialText(value)) return *special;
  const std::string sign = value < 0 ? "-" : "";
  value = std::fabs(value);
  DecimalDigits number;
  if (auto integral = SmallIntegerDigits(value)) {
    number = std::move(*integral);
    DropTrailingZeros(number.digits);
  } else {
    number = ShortestDigits(Decompose(value));
  }
  const std::string scientific = ScientificText(number);
  // Among texts of the same length the one nearest to the value wins: a fixed text longer than its
  // shortest digits is the value's exact integer.
  const bool padded = number.exponent > static_cast<int>(number.digits.size());
  const std::string fixed = padded ? IntegralDecimalText(value) : FixedText(number);
  return sign + (fixed.size() <= scientific.size() ? fixed : scientific);
}

std::string GeneralDecimalText(double value, int precision) {
  if (const auto special = SpecialText(value)) return *special;
  const std::string sign = value < 0 ? "-" : "";
  value = std::fabs(value);
  DecimalDigits number;
  auto integral = SmallIntegerDigits(value);
  if (integral && integral->digits.size() <= static_cast<size_t>(precision)) {
    number = std::move(*integral);
  } else {
    number = RoundedDigits(Decompose(value), precision);
  }
  DropTrailingZeros(number.digits);
  const int exponent = number.exponent - 1;
  if (exponent < -4 || exponent >= precision) return sign + ScientificText(number);
  return sign + FixedText(number);
}

std::string IntegralDecimalText(double value) {
  if (const auto special = SpecialText(value)) return *special;
  const std::string sign = value < 0 ? "-" : "";
  value = std::fabs(value);
  if (value < 1) return sign + (value > 0.5 ? "1" : "0");
  if (auto integral = SmallIntegerDigits(value)) return sign + integral->digits;
  const DecimalDigits number = RoundedDigits(Decompose(value), 0);
  return sign + number.digits + std::string(static_cast<size_t>(number.exponent) - number.digits.size(), '0');
}

std::optional<double> ParseDecimalText(std::string_view text) {
  const bool negative = !text.empty() && text.front() == '-';
  if (negative) text.remove_prefix(1);
  if (!text.empty() && !IsDigit(text.front()) && text.front() != '.') {
    const auto special = ParseSpecial(text);
    if (!special) return std::nullopt;
    return negative ? -*special : *special;
  }
  const auto number = ParseDigits(text);
  if (!number) return std::nullopt;
  if (number->digits.empty()) return negative ? -0.0 : 0.0;
  const double value = NearestDouble(*number);
  if (value == 0 || std::isinf(value)) return std::nullopt;  // out of range
  return negative ? -value : value;
}

}  // namespace tessaly

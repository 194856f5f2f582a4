// The decimal number reader: it reads the numbers of project databases and expressions, which come
// from packages. Checked against the C++ library's reader it stands in for, and every value it reads
// must read back from the texts the writers make of it.
#include <bit>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "support/DecimalText.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

bool SameDouble(double a, double b) {
  return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b) || (std::isnan(a) && std::isnan(b));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::optional<double> parsed = tessaly::ParseDecimalText(text);
  double expected = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), expected);
  const bool libraryReads = error == std::errc() && end == text.data() + text.size();
  Check(parsed.has_value() == libraryReads);
  if (!parsed) return 0;
  Check(SameDouble(*parsed, expected));
  if (!std::isfinite(*parsed)) return 0;
  Check(SameDouble(tessaly::ParseDecimalText(tessaly::ShortestDecimalText(*parsed)).value_or(-1), *parsed));
  const std::optional<double> general = tessaly::ParseDecimalText(tessaly::GeneralDecimalText(*parsed, 17));
  Check(general && SameDouble(*general, *parsed));
  return 0;
}

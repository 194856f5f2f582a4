#include "support/UniqueName.h"

#include <gtest/gtest.h>

namespace tessaly {
namespace {

TEST(UniqueName, CodeOfDayAndTime) {
  struct Case {
    LocalDateTime time;
    const char* code;
  };
  const Case cases[] = {
      // 2000-01-01 00:00:00.000: day 1 of the decade, hundredth 0.
      {{2000, 1, 1, 0, 0, 0, 0}, "00100000"},
      // 2004-03-01: 31 + 29 (leap) + 1 = 61, + 365 * 4 + 1 = 1522 = 1-15-18 in base 32.
      {{2004, 3, 1, 0, 0, 0, 9}, "1FI00000"},
      // 2003-03-01 without a leap day: 60 + 1095 + 0 = 1155 = 1-4-3.
      {{2003, 3, 1, 0, 0, 0, 0}, "14300000"},
      // 2009-12-31 23:59:59.999: the last day of the decade, 365 + 3285 + 2 = 3652; the last
      // hundredth of the day, 8639999.
      {{2009, 12, 31, 23, 59, 59, 999}, "3I487LFV"},
      // 2025-06-15 12:34:56.789: day 166 + 1825 + 1 = 1992; 4529678 hundredths.
      {{2025, 6, 15, 12, 34, 56, 789}, "1U84A7GE"},
  };
  for (const Case& c : cases) EXPECT_EQ(UniqueNameCode(c.time), c.code) << c.code;
}

}  // namespace
}  // namespace tessaly

/*
 * Builds names from the local clock: DayOfDecade and HundredthsOfDay turn a moment into two
 * counts, and Base32 writes them as three and five digits. UniqueName keeps reading the clock
 * until the resulting name is free in the folder.
 */
#include "support/UniqueName.h"

#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "support/FileNames.h"

namespace tessaly {

namespace {

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Example: day 14 of month 11, in a year ending in 3 that is not a leap year, gives 14 + 304 +
// 1095 + 0 = 1413, which Base32 writes as "1C5" (1*1024 + 12*32 + 5). The largest count, below
// 3700, fits the three digits (32768).
int DayOfDecade(const LocalDateTime& time) {
  static constexpr int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int day = time.day;
  for (int month = 1; month < time.month && month <= 12; ++month) {
    day += kMonthDays[month - 1] + (month == 2 && IsLeapYear(time.year) ? 1 : 0);
  }
  const int yearOfDecade = time.year % 10;
  return day + 365 * yearOfDecade + yearOfDecade / 4;
}

// The result ranges from 0 to 8,639,999, which is below 32^5 = 33,554,432, so five digits never
// lose a digit. For example, 22:13:20.000 gives 7,920,000 + 78,000 + 2,000 = 8,000,000.
int HundredthsOfDay(const LocalDateTime& time) {
  return time.millisecond / 10 + time.second * 100 + time.minute * 6000 + time.hour * 360000;
}

// `value` as `digits` base-32 digits, left-padded with "0" (higher digits are dropped).
std::string Base32(int value, int digits) {
  static constexpr char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUV";
  std::string text(static_cast<size_t>(digits), '0');
  for (int i = digits - 1; i >= 0 && value > 0; --i, value /= 32) text[i] = kDigits[value % 32];
  return text;
}

LocalDateTime LocalNow() {
  const host::SystemTime now = host::LocalTime();
  return LocalDateTime{now.year, now.month,  now.day,         now.hour,
                       now.minute, now.second, now.milliseconds};
}

}  // namespace

std::string UniqueNameCode(const LocalDateTime& time) {
  return Base32(DayOfDecade(time), 3) + Base32(HundredthsOfDay(time), 5);
}

std::string UniqueName(std::string_view folder, std::string_view prefix, std::string_view suffix,
                       bool shortForm, const LocalClock& clock) {
  const std::string_view usedPrefix = shortForm ? prefix.substr(0, 4) : prefix;
  const std::string base = AddBackslash(folder);
  // The loop has no retry limit. While the name exists it keeps reading the clock, so it ends only
  // when the clock reaches a code whose name is free.
  for (;;) {
    std::string code = UniqueNameCode(clock());
    if (shortForm) code.erase(0, usedPrefix.size());
    std::string name = std::string(usedPrefix) + code + std::string(suffix);
    if (!host::FileAttributes(base + name)) return name;
  }
}

std::string UniqueName(std::string_view folder, std::string_view prefix, std::string_view suffix,
                       bool shortForm) {
  return UniqueName(folder, prefix, suffix, shortForm, LocalNow);
}

}  // namespace tessaly

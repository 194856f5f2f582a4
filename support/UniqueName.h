// Unique short names made from the local day and time.
//
// The code is eight base-32 characters ("0"-"9", then "A"-"V"): three for the day within the
// current decade and five for the hundredth of a second within the day. The engine names its
// temporary folder, its backups and its batch files with it.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace tessaly {

// A local date and time (the fields of SYSTEMTIME that the code uses).
struct LocalDateTime {
  int year = 2000;
  int month = 1;  // 1-12
  int day = 1;    // 1-31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
};

using LocalClock = std::function<LocalDateTime()>;

// The eight-character code of a moment: day number = day of month + days of the preceding months of
// the year (leap years counted) + 365 * (year mod 10) + (year mod 10) / 4, as three base-32 digits;
// then hundredths of a second since midnight as five base-32 digits.
std::string UniqueNameCode(const LocalDateTime& time);

// A name (without folder) that names neither a file nor a folder in `folder`: prefix + code +
// suffix. In the short form the prefix is cut to 4 characters and the code loses as many leading
// characters as the prefix has, so that prefix and code make 8 characters. Two calls within the same
// hundredth of a second give the same name unless the first one was used meanwhile.
std::string UniqueName(std::string_view folder, std::string_view prefix, std::string_view suffix,
                       bool shortForm);
// The same with another clock (tests).
std::string UniqueName(std::string_view folder, std::string_view prefix, std::string_view suffix,
                       bool shortForm, const LocalClock& clock);

}  // namespace tessaly

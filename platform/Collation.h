// Locale-aware text order, as CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE) gives it. On
// Windows the system gives it (platform/win32); elsewhere tables of Windows' default order stand in
// for the system's (platform/linux), as follows.
//
// The order is Windows' default sort order: ignorable characters (NUL, the soft hyphen) count for
// nothing; apostrophes, hyphens and dashes (and control characters) only break ties ("coop" before
// "co-op" before "cop"); then punctuation and symbols, digits, and letters by script (Latin, Greek,
// Cyrillic, then the others). An accented letter sorts with its base letter and after it, but only
// where the base letters tie ("äz" after "ab"); ligatures count as their letters ("Æ" is "AE",
// "ß" is "ss"). Case never counts.
//
// Locales whose Windows order differs from the default one (such as Swedish, Czech or Polish, which
// place some accented letters after "z" or after their base as letters of their own) are compared
// in the default order here. Text of a double-byte code page is compared by the same rules; its
// ideographs, kana and other characters without a place in the order rank after all letters by
// their Unicode value.
#pragma once

#include <string>
#include <string_view>

namespace tessaly::host {

// < 0, 0 or > 0 as `a` sorts before, with or after `b`. Both are ANSI text of the machine's code
// page.
int CompareStringIgnoreCase(std::string_view a, std::string_view b);

// LCMapStringA(LCMAP_SORTKEY | NORM_IGNORECASE): bytes that compare as the text does, so two texts
// are equal for CompareStringIgnoreCase exactly when their keys are; for indexes and sorting.
std::string CompareStringSortKey(std::string_view text);

}  // namespace tessaly::host

// The machine's ANSI case rules as byte tables, for loops that hash or compare many names.
//
// They agree with host::AnsiUpper and host::AnsiSameText, including their rule for double-byte code
// pages: the byte after a lead byte is a trail byte and keeps its case.
#pragma once

#include <array>
#include <string_view>

namespace tessaly {

struct AnsiCaseTable {
  std::array<unsigned char, 256> upper{};
  std::array<bool, 256> lead{};  // starts a double-byte character
};

// The tables of the current code page, rebuilt when it changes (one copy per thread).
const AnsiCaseTable& CurrentAnsiCaseTable();

}  // namespace tessaly

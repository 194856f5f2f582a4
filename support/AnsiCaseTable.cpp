#include "support/AnsiCaseTable.h"

#include <string>

#include "platform/Codepage.h"

namespace tessaly {

const AnsiCaseTable& CurrentAnsiCaseTable() {
  thread_local unsigned codePage = 0;
  thread_local AnsiCaseTable table;
  const unsigned current = host::AnsiCodePage();
  if (current == codePage) return table;
  for (size_t i = 0; i < table.upper.size(); ++i) {
    const char byte = static_cast<char>(i);
    table.upper[i] = static_cast<unsigned char>(host::AnsiUpper(byte));
    // A lead byte is one after which the host leaves a lower-case letter alone.
    table.lead[i] = i >= 0x80 && host::AnsiUpper(std::string{byte, 'a'})[1] == 'a';
  }
  codePage = current;
  return table;
}

}  // namespace tessaly

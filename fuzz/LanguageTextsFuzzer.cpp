// The UI plug-ins' texts from a language file: the section a face reads, whatever the file holds.
// The first byte chooses the section asked for; the rest is the file. Every key comes back in
// upper case, without blanks around it, and with a value of one line.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "uiplugins/pages/Texts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const char* const kSections[] = {"TerminalUI", "Wizard", "Strings", ""};
  const char* section = kSections[data[0] % 4];
  const std::string_view text = tessaly::fuzz::AsText(data + 1, size - 1);
  for (const auto& [key, value] : tessaly::pages::ParseLanguageSection(text, section)) {
    if (key.empty() && value.empty()) continue;
    for (const char c : key) {
      if (c >= 'a' && c <= 'z') tessaly::fuzz::Fail("a key kept a lower-case letter");
    }
    if (key.find('=') != std::string::npos) tessaly::fuzz::Fail("a key holds '='");
    if (value.find('\n') != std::string::npos) tessaly::fuzz::Fail("a value runs over two lines");
    if (!key.empty() && (key.front() == ' ' || key.back() == ' ')) {
      tessaly::fuzz::Fail("a key kept its blanks");
    }
  }
  return 0;
}

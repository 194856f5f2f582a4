#include "ui/terminal/Texts.h"

#include <array>

#include "ui/terminal/EngineLink.h"

namespace tessaly::tui {

namespace {

struct TextEntry {
  const char* variable;
  const char* english;
};

constexpr std::array kTexts = {
#define TESSALY_TUI_ENTRY(name, variable, english) TextEntry{variable, english},
    TESSALY_TUI_TEXTS(TESSALY_TUI_ENTRY)
#undef TESSALY_TUI_ENTRY
};

// INI values hold one line, so a translation writes its line breaks as the two characters "\n".
std::string WithLineBreaks(std::string text) {
  for (size_t at = text.find("\\n"); at != std::string::npos; at = text.find("\\n", at + 1)) {
    text.replace(at, 2, "\n");
  }
  return text;
}

}  // namespace

std::string Say(EngineLink& engine, Text text) {
  const TextEntry& entry = kTexts[static_cast<size_t>(text)];
  std::string value = engine.Variable(entry.variable);
  if (value.empty()) value = entry.english;
  return WithLineBreaks(engine.Expand(value));
}

}  // namespace tessaly::tui

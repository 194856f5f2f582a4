/*
 * Resolves each installer text from an engine variable, else from the translation map that
 * LoadLanguageTexts fills from the current language file, else from the English in the built-in
 * table, then expands variables and line breaks. LoadLanguageTexts has to run again after every
 * language change, because Say keeps using whatever map is loaded.
 */
#include "uiplugins/terminal/Texts.h"

#include <array>
#include <cctype>
#include <fstream>
#include <map>

#include "platform/ModuleFiles.h"
#include "uiplugins/terminal/EngineLink.h"

namespace tessaly::tui {

namespace {

struct TextEntry {
  const char* variable;
  const char* english;
};

// Built from the same list as the Text enumeration, so entry n belongs to enumerator n.
constexpr std::array kTexts = {
#define TESSALY_TUI_ENTRY(name, variable, english) TextEntry{variable, english},
    TESSALY_TUI_TEXTS(TESSALY_TUI_ENTRY)
#undef TESSALY_TUI_ENTRY
};

// INI values hold one line, so a translation writes its line breaks as the two characters "\n".
std::string WithLineBreaks(std::string text) {
  // The replacement is one character, so the search goes on from at + 1: "A\\nB" becomes "A", a
  // line break, "B".
  for (size_t at = text.find("\\n"); at != std::string::npos; at = text.find("\\n", at + 1)) {
    text.replace(at, 2, "\n");
  }
  return text;
}

constexpr char kLanguageSection[] = "TerminalUI";

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r") + 1 - first);
}

// The translations of the current language, by upper-case name.
std::map<std::string, std::string>& LanguageTexts() {
  // Shared by every call; names are stored upper-case so lookups ignore case.
  static std::map<std::string, std::string> texts;
  return texts;
}

// The language file of `code` in the folder, whatever the case of its name on the host.
std::string LanguageFile(const std::string& folder, const std::string& code) {
  return host::module_files::FindIgnoringCase(folder, code + ".lng");
}

}  // namespace

void LoadLanguageTexts(const std::string& languageFolder, const std::string& code) {
  std::map<std::string, std::string>& texts = LanguageTexts();
  // Cleared first, so when the file is missing only variables and English remain.
  texts.clear();
  const std::string path = LanguageFile(languageFolder, code);
  if (path.empty()) return;
  std::ifstream file(path, std::ios::binary);
  std::string line;
  bool inSection = false;
  while (std::getline(file, line)) {
    line = Trimmed(line);
    if (line.empty() || line[0] == ';') continue;
    if (line.front() == '[') {
      // Any other section header stops the reading of pairs; section names are compared without
      // regard to case.
      inSection = Upper(Trimmed(line.substr(1, line.find(']') - 1))) == Upper(kLanguageSection);
      continue;
    }
    const size_t equals = line.find('=');
    if (!inSection || equals == std::string::npos) continue;
    // emplace keeps the first of two lines with the same name.
    texts.emplace(Upper(Trimmed(line.substr(0, equals))), Trimmed(line.substr(equals + 1)));
  }
}

std::string Say(EngineLink& engine, Text text) {
  const TextEntry& entry = kTexts[static_cast<size_t>(text)];
  std::string value = engine.Variable(entry.variable);
  if (value.empty()) {
    const auto& texts = LanguageTexts();
    const auto translated = texts.find(Upper(entry.variable));
    value = translated != texts.end() ? translated->second : entry.english;
  }
  return WithLineBreaks(engine.Expand(value));
}

}  // namespace tessaly::tui

/*
 * Resolves each Text to the string a face shows, looking it up by the face's prefixed name. kTexts
 * is built from the same X-macro as the Text enum, so an enumerator's value indexes its own suffix
 * and English text. LoadLanguage fills the translations from one INI section through
 * ParseLanguageSection. Say then tries a project variable, the translation, the face's wording and
 * last the English text, before expanding variables and line breaks.
 */
#include "uiplugins/pages/Texts.h"

#include <array>
#include <cctype>

#include "uiplugins/pages/EngineLink.h"
#include "uiplugins/pages/Pages.h"

namespace tessaly::pages {

namespace {

struct TextEntry {
  const char* suffix;
  const char* english;
};

// Entries follow the enumerator order exactly, since both are generated from TESSALY_PAGE_TEXTS.
constexpr std::array kTexts = {
#define TESSALY_PAGE_TEXT_ENTRY(name, suffix, english) TextEntry{suffix, english},
    TESSALY_PAGE_TEXTS(TESSALY_PAGE_TEXT_ENTRY)
#undef TESSALY_PAGE_TEXT_ENTRY
};

// INI values hold one line, so a translation writes its line breaks as the two characters "\n".
std::string WithLineBreaks(std::string text) {
  // Each search resumes one past the line break just written, so "a", backslash, "n", "b" becomes
  // "a", a line break, then "b".
  for (size_t at = text.find("\\n"); at != std::string::npos; at = text.find("\\n", at + 1)) {
    text.replace(at, 2, "\n");
  }
  return text;
}

std::string Upper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

std::string_view Trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r") + 1 - first);
}

}  // namespace

std::map<std::string, std::string> ParseLanguageSection(std::string_view content,
                                                        std::string_view section) {
  std::map<std::string, std::string> texts;
  const std::string wanted = Upper(section);
  bool inSection = false;
  // Walks the content line by line; the last line needs no closing newline.
  while (!content.empty()) {
    const size_t end = content.find('\n');
    std::string_view line = Trimmed(content.substr(0, end));
    content.remove_prefix(end == std::string_view::npos ? content.size() : end + 1);
    // Blank lines and lines starting with ';' are skipped.
    if (line.empty() || line[0] == ';') continue;
    if (line.front() == '[') {
      const size_t close = line.find(']');
      // A header without ']' ends the current section; names match ignoring case and blanks, so "[
      // tui ]" matches a section named "Tui".
      inSection = close != std::string_view::npos && Upper(Trimmed(line.substr(1, close - 1))) == wanted;
      continue;
    }
    const size_t equals = line.find('=');
    if (!inSection || equals == std::string_view::npos) continue;
    // Keys are stored upper-cased, and emplace keeps the first of duplicate keys.
    texts.emplace(Upper(Trimmed(line.substr(0, equals))), std::string(Trimmed(line.substr(equals + 1))));
  }
  return texts;
}

TextCatalog::TextCatalog(std::string prefix, std::string section,
                         std::vector<std::pair<Text, const char*>> wording)
    : prefix_(std::move(prefix)), section_(std::move(section)) {
  for (const auto& [text, english] : wording) wording_[text] = english;
}

void TextCatalog::LoadLanguage(const std::string& path) {
  // Old translations are dropped first, so an unreadable file falls back to the English texts.
  translations_.clear();
  std::string content;
  if (!ReadWholeFile(path, content)) return;
  translations_ = ParseLanguageSection(content, section_);
}

std::string TextCatalog::Name(Text text) const {
  // Indexes kTexts by the enumerator's value: prefix "Tui" with kNext gives "TuiNext".
  return prefix_ + kTexts[static_cast<size_t>(text)].suffix;
}

std::string TextCatalog::Setting(EngineLink& engine, std::string_view suffix) const {
  const std::string name = Name(suffix);
  const std::string value = engine.Variable(name);
  if (!value.empty()) return value;
  // Upper-cased to match the stored keys; unlike Say, the value found here is not expanded.
  const auto translated = translations_.find(Upper(name));
  return translated != translations_.end() ? translated->second : std::string();
}

std::string TextCatalog::Say(EngineLink& engine, Text text) const {
  const std::string name = Name(text);
  std::string value = engine.Variable(name);
  if (value.empty()) {
    const auto translated = translations_.find(Upper(name));
    if (translated != translations_.end()) {
      value = translated->second;
    } else {
      const auto worded = wording_.find(text);
      value = worded != wording_.end() ? worded->second : kTexts[static_cast<size_t>(text)].english;
      // Only the face's wording and the English text get "%@" replaced: with prefix "Tui",
      // "%@ConflictFile%" becomes "%TuiConflictFile%", which Expand then fills in.
      for (size_t at = value.find("%@"); at != std::string::npos; at = value.find("%@", at + 1)) {
        value.replace(at, 2, "%" + prefix_);
      }
    }
  }
  // Every source is expanded before the backslash-n pairs become line breaks.
  return WithLineBreaks(engine.Expand(value));
}

}  // namespace tessaly::pages

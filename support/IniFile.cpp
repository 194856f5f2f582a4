/*
 * Keeps an INI file in memory as a section list plus the comment lines before the first section,
 * and writes it back whole. SetFileName writes pending changes, clears everything and calls Load,
 * which feeds each line to AddLine and then drops same-named sections in RemoveDuplicateSections;
 * LoadFromText takes the same path from a string. Reads and writes go through LookupSection, which
 * starts its search at currentSection_, and each change sets modified_. UpdateFile, called
 * explicitly, by SetFileName and by the destructor, writes through WriteFile the text
 * ForEachWrittenLine produces, and refuses when the load failed.
 */
#include "support/IniFile.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <utility>

#include "platform/Codepage.h"
#include "platform/FileSystem.h"
#include "support/FileUtils.h"
#include "support/LineFile.h"
#include "support/StrUtils.h"

namespace tessaly {

namespace {

// Wine keeps the Windows folder at C:\windows on every machine.
constexpr std::string_view kWindowsFolder = "C:\\windows\\";

// Atomic, so any thread may read or set the default without a data race.
std::atomic<bool> defaultUnquote{true};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Removes leading and trailing blanks and control bytes (codes 0 to 32).
void TrimInPlace(std::string& line) {
  // The byte is compared unsigned, so bytes of 128 and above (double-byte lead bytes among them)
  // are kept; a line of only blanks becomes empty.
  const auto kept = [](char c) { return static_cast<unsigned char>(c) > ' '; };
  const auto last = std::find_if(line.rbegin(), line.rend(), kept);
  line.erase(last.base(), line.end());
  line.erase(line.begin(), std::find_if(line.begin(), line.end(), kept));
}

// Removes blanks directly before the first "=" and, unless "=" then starts the line, directly
// after it.
void TrimAroundEquals(std::string& line) {
  // Example: "a  =  b" becomes "a=  b" once the blanks before "=" go, then "a=b"; "= x" keeps its
  // blank because "=" starts the line.
  size_t equals = line.find('=');
  if (equals == std::string::npos) return;
  size_t start = equals;
  while (start > 0 && IsBlank(line[start - 1])) --start;
  line.erase(start, equals - start);
  equals = start;
  if (equals == 0) return;
  size_t end = equals + 1;
  while (end < line.size() && IsBlank(line[end])) ++end;
  line.erase(equals + 1, end - equals - 1);
}

// name="value" or name='value' loses the quotes; the quotes must be two distinct bytes after "=".
void RemoveValueQuotes(std::string& line) {
  const size_t equals = line.find('=');
  // At least two bytes must follow "=": "a=\"" stays as it is, "a=\"\"" becomes "a=", and "a=\"x'"
  // stays because the quotes differ.
  if (equals == std::string::npos || equals == 0 || equals + 2 >= line.size()) return;
  const char quote = line.back();
  if ((quote != '"' && quote != '\'') || line[equals + 1] != quote) return;
  line.pop_back();
  line.erase(equals + 1, 1);
}

// Decimal text with an optional sign after optional blanks, within the 32-bit signed range.
std::optional<int32_t> ParseDecimal(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  // Nothing after the blanks and sign, as in "" or "-", is no number.
  if (i == text.size()) return std::nullopt;
  int64_t value = 0;
  for (; i < text.size(); ++i) {
    // Any other byte, trailing blanks included, makes the text no number: "12 " gives nullopt.
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
    // The cap of INT32_MAX + 1 lets "-2147483648" through; "2147483648" passes here and is refused
    // below.
    if (value > int64_t{INT32_MAX} + 1) return std::nullopt;
  }
  if (negative) value = -value;
  if (value > INT32_MAX) return std::nullopt;
  return static_cast<int32_t>(value);
}

// The position of the last "\\" or ":" that is a character of its own (in a double-byte code page
// a backslash byte may be the second half of a character), or npos.
size_t LastPathDelimiter(std::string_view path, std::string_view delimiters) {
  const host::AnsiCaseTables& table = host::CurrentAnsiCaseTables();
  size_t found = std::string_view::npos;
  for (size_t i = 0; i < path.size(); ++i) {
    // A lead byte takes the next byte with it, so a backslash trail byte is skipped.
    if (table.lead[static_cast<unsigned char>(path[i])]) {
      ++i;
    } else if (delimiters.find(path[i]) != std::string_view::npos) {
      found = i;
    }
  }
  return found;
}

// No folder to make: nothing, or a drive ("C:", "C:\", and "C:x", which names the current folder of
// drive C:).
bool IsEmptyOrDrive(std::string_view folder) {
  // Example: "C:" and "C:\" have a colon at index 1 and 2 or 3 bytes; "C:\a" has 4 and is a real
  // folder.
  return folder.empty() || (folder.size() <= 3 && folder.size() >= 2 && folder[1] == ':');
}

// Empty or a drive counts as success, since there is nothing to create.
bool ForceFolders(std::string_view folder) { return IsEmptyOrDrive(folder) || ForceDirectories(folder); }

}  // namespace

// SetFileName first calls UpdateFile, which does nothing here as modified_ starts false; its
// status is kept in loadStatus_.
TrkIniFile::TrkIniFile(std::string_view fileName, IniOptions options,
                       DuplicateSectionHandler onDuplicateSection)
    : options_(options), onDuplicateSection_(std::move(onDuplicateSection)) {
  (void)SetFileName(fileName);
}

// The qualified call runs this class's UpdateFile; its failure is dropped.
TrkIniFile::~TrkIniFile() { TrkIniFile::UpdateFile(); }

bool TrkIniFile::DefaultUnquote() { return defaultUnquote.load(); }
void TrkIniFile::SetDefaultUnquote(bool unquote) { defaultUnquote.store(unquote); }

std::string TrkIniFile::ResolveFileName(std::string_view fileName) {
  // A "\" or ":" that is a character of its own marks a folder part: "win.ini" becomes
  // "C:\windows\win.ini", "D:a.ini" stays as given.
  if (fileName.empty() || LastPathDelimiter(fileName, "\\:") != std::string_view::npos) {
    return std::string(fileName);
  }
  std::string resolved(kWindowsFolder);
  resolved.append(fileName);
  return resolved;
}

// --- Loading ---

host::Status TrkIniFile::SetFileName(std::string_view fileName) {
  // The previous file's pending changes go out before its state is forgotten; the result is
  // ignored.
  TrkIniFile::UpdateFile();
  sections_.Clear();
  preamble_.clear();
  preambleHasComment_ = false;
  currentSection_ = 0;
  fileName_ = ResolveFileName(fileName);
  modified_ = false;
  // An empty name loads nothing and succeeds; UpdateFile never writes such an object.
  loadStatus_ = fileName_.empty() ? host::Status::Ok() : Load();
  // A read that failed midway may have added lines, so they are cleared too.
  if (!loadStatus_.ok()) {
    sections_.Clear();
    preamble_.clear();
    preambleHasComment_ = false;
  }
  return loadStatus_;
}

host::Status TrkIniFile::Load() {
  currentSection_ = 0;
  // A missing file is an empty, successful load; a later write creates it.
  if (!host::FileExists(fileName_)) return host::Status::Ok();
  // A file that will be written back must be writable now, as the handle Windows opens would be.
  const auto access =
      options_.readOnly ? host::File::Access::kRead : host::File::Access::kReadWrite;
  std::optional<LineFile> file =
      LineFile::Open(fileName_, access, host::File::Disposition::kOpenExisting);
  if (!file) return host::Status::Failure("Cannot open file " + fileName_);
  std::string line;
  while (!file->AtEnd() && file->ReadLine(line)) AddLine(std::move(line));
  // The next load must start with lines going to the preamble until its first header.
  loadingSection_ = nullptr;
  // Checked after the loop to tell a read error from the end of the file.
  if (file->ReadFailed()) return host::Status::Failure("Cannot read file " + fileName_);
  // Duplicates are resolved only once every section is in.
  RemoveDuplicateSections();
  return host::Status::Ok();
}

void TrkIniFile::LoadFromText(std::string_view text) {
  sections_.Clear();
  preamble_.clear();
  preambleHasComment_ = false;
  currentSection_ = 0;
  modified_ = false;
  ForEachLine(text, [this](std::string& line) { AddLine(std::move(line)); });
  loadingSection_ = nullptr;
  RemoveDuplicateSections();
}

void TrkIniFile::KeepLine(std::string line) {
  // Inside a section the kept line goes to that section's lines; before the first header it joins
  // the preamble, and any non-empty one (a comment) makes the preamble written back.
  if (loadingSection_) {
    loadingSection_->Keep(std::move(line));
    return;
  }
  if (!line.empty()) preambleHasComment_ = true;
  preamble_.push_back(std::move(line));
}

void TrkIniFile::AddLine(std::string line) {
  // The end-of-file byte 26 (Ctrl-Z) on a line of its own is no line of the text.
  if (line == "\x1A") return;
  TrimInPlace(line);
  if (line.empty()) {
    KeepLine(std::move(line));
    return;
  }
  // Before the first section ";" lines are always comments; inside a section, without
  // skipComments, they go on as ordinary lines.
  if (line.front() == ';' && (options_.skipComments || !loadingSection_)) {
    KeepLine(std::move(line));
    return;
  }
  if (line.front() == '[' && line.back() == ']' && line.size() >= 2) {
    // Names are taken between the brackets untrimmed ("[ a ]" names " a "), and a duplicate name
    // is added as a new section for now.
    const int index = sections_.Add(line.substr(1, line.size() - 2));
    loadingSection_ = &sections_.Lines(index);
    return;
  }
  if (options_.trimEquals) TrimAroundEquals(line);
  if (options_.unquote) RemoveValueQuotes(line);
  // A dropped line is not kept, so it is gone after a rewrite.
  if (options_.skipNoEquals && line.find('=') == std::string::npos) return;
  // Entries before the first section have nowhere to go and are dropped.
  if (loadingSection_) loadingSection_->Append(std::move(line));
}

void TrkIniFile::RemoveDuplicateSections() {
  const int count = sections_.Count();
  std::vector<std::pair<std::string, int>> order;
  order.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) order.emplace_back(host::AnsiUpper(sections_.Name(i)), i);
  // Pairs of uppercased name and index sort same-named sections together in file order.
  std::sort(order.begin(), order.end());

  std::vector<bool> dropped(static_cast<size_t>(count), false);
  bool anyDropped = false;
  for (size_t run = 0; run < order.size();) {
    size_t next = run + 1;
    // The earliest of a run is compared first; each later one then meets whichever survived.
    // Example: three "[A]" at 0, 2 and 5 with no handler keep 0 and drop 2 and 5.
    int survivor = order[run].second;
    for (; next < order.size() && order[next].first == order[run].first; ++next) {
      const int later = order[next].second;
      const bool keepEarlier =
          !onDuplicateSection_ ||
          onDuplicateSection_(sections_.Name(survivor), sections_.Lines(survivor),
                              sections_.Lines(later));
      if (keepEarlier) {
        dropped[static_cast<size_t>(later)] = true;
      } else {
        dropped[static_cast<size_t>(survivor)] = true;
        survivor = later;
      }
      anyDropped = true;
    }
    run = next;
  }
  if (!anyDropped) return;
  sections_.DeleteMarked(dropped);
  // Set so that the next rewrite removes the dropped sections from the file as well.
  modified_ = true;
}

// --- Reading and writing in memory ---

TSectionLines* TrkIniFile::LookupSection(std::string_view section, bool create) {
  if (sections_.Count() > 0) {
    // The search starts at the last section found, so reads within one section find it at once.
    const int index = sections_.Find(section, currentSection_);
    if (index >= 0) {
      currentSection_ = index;
      return &sections_.Lines(index);
    }
  }
  if (!create) return nullptr;
  // A new section goes at the end and becomes the current one.
  currentSection_ = sections_.Add(std::string(section));
  return &sections_.Lines(currentSection_);
}

std::string TrkIniFile::ReadString(std::string_view section, std::string_view name,
                                   std::string_view fallback) {
  const TSectionLines* lines = LookupSection(section, false);
  const std::string* line = lines ? lines->Find(name) : nullptr;
  // A missing section or name gives `fallback`.
  return std::string(line ? IniLineValue(*line) : fallback);
}

void TrkIniFile::WriteString(std::string_view section, std::string_view name,
                             std::string_view value) {
  if (name.empty()) {
    if (!section.empty() || !value.empty()) {
      EraseSection(section);
    } else {
      UpdateFile();
    }
    return;
  }
  std::string line;
  line.reserve(name.size() + 1 + value.size());
  line.append(name).append("=").append(value);
  // modified_ is set only when Write returns true.
  if (LookupSection(section, true)->Write(name, std::move(line))) modified_ = true;
}

int32_t TrkIniFile::ReadInteger(std::string_view section, std::string_view name, int32_t fallback) {
  const std::string text = ReadString(section, name, "");
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    // Up to 255 hexadecimal characters after "0x" are handed to HexToInt, with `fallback` for bad
    // text.
    return HexToInt(std::string_view(text).substr(2, 255), fallback);
  }
  return ParseDecimal(text).value_or(fallback);
}

void TrkIniFile::WriteInteger(std::string_view section, std::string_view name, int32_t value) {
  WriteString(section, name, std::to_string(value));
}

bool TrkIniFile::ReadBool(std::string_view section, std::string_view name, bool fallback) {
  // Any non-zero number reads true; a value that is no number gives the fallback as 1 or 0.
  return ReadInteger(section, name, fallback ? 1 : 0) != 0;
}

void TrkIniFile::WriteBool(std::string_view section, std::string_view name, bool value) {
  WriteString(section, name, value ? "1" : "0");
}

void TrkIniFile::ReadSection(std::string_view section, std::vector<std::string>& names) {
  const TSectionLines* lines = LookupSection(section, false);
  if (!lines) return;
  names.reserve(names.size() + lines->Count());
  lines->ForEach([&names](const std::string& line) { names.emplace_back(IniLineName(line)); });
}

void TrkIniFile::ReadSections(std::vector<std::string>& names) {
  names.clear();
  names.reserve(static_cast<size_t>(sections_.Count()));
  for (int i = 0; i < sections_.Count(); ++i) names.push_back(sections_.Name(i));
}

void TrkIniFile::ReadSectionValues(std::string_view section, std::vector<std::string>& lines) {
  const TSectionLines* found = LookupSection(section, false);
  if (!found) return;
  // Example: `lines` {"a=1","b=2"} and a section holding "a=5" give {"a=5","b=2"}.
  std::vector<std::string> merged = found->Lines();
  for (std::string& line : lines) {
    if (!found->Contains(IniLineName(line))) merged.push_back(std::move(line));
  }
  lines = std::move(merged);
}

void TrkIniFile::WriteSectionValues(std::string_view section,
                                    const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    // An empty name would erase the whole section.
    const std::string_view name = IniLineName(line);
    if (!name.empty()) WriteString(section, name, IniLineValue(line));
  }
}

void TrkIniFile::EraseSection(std::string_view section) {
  const int index = sections_.IndexOf(section);
  if (index < 0) return;
  // Deleting shifts later sections down by one index; the list's search state is reset afterwards.
  sections_.Delete(index);
  sections_.ResetSearch();
  modified_ = true;
}

bool TrkIniFile::DeleteKey(std::string_view section, std::string_view name) {
  // The section is created without setting modified_; having no text, it is not written.
  if (!LookupSection(section, true)->Remove(name)) return false;
  modified_ = true;
  return true;
}

template <typename Visit>
void TrkIniFile::ForEachWrittenLine(Visit&& visit) const {
  // A preamble of blank lines only is not written.
  if (preambleHasComment_) {
    for (const std::string& line : preamble_) visit(std::string_view(line));
  }
  std::string header;
  for (int i = 0; i < sections_.Count(); ++i) {
    const TSectionLines& section = sections_.Lines(i);
    // Sections without entries or comments, such as those a lookup created, are left out.
    if (!section.HasText()) continue;
    header.assign("[").append(sections_.Name(i)).append("]");
    visit(std::string_view(header));
    bool endsBlank = false;
    section.ForEachWritten([&visit, &endsBlank](const std::string& line) {
      visit(std::string_view(line));
      endsBlank = line.empty();
    });
    // The blank separator is added only when the section's last line is not already empty.
    if (!endsBlank) visit(std::string_view());
  }
}

void TrkIniFile::GetStrings(std::vector<std::string>& lines) {
  ForEachWrittenLine([&lines](std::string_view line) { lines.emplace_back(line); });
}

std::string TrkIniFile::Text() const {
  size_t size = 0;
  // The first pass sums each line and its CR LF so the text is allocated once.
  ForEachWrittenLine([&size](std::string_view line) { size += line.size() + 2; });
  std::string text;
  text.reserve(size);
  ForEachWrittenLine([&text](std::string_view line) { text.append(line).append("\r\n"); });
  return text;
}

// --- Writing back ---

bool TrkIniFile::UpdateFile() {
  if (!modified_) return true;
  // With no file name or readOnly, changes are discarded and reported as written.
  if (fileName_.empty() || options_.readOnly) {
    modified_ = false;
    return true;
  }
  // A file that could not be read is never overwritten with what little is in memory.
  if (!loadStatus_.ok() || !WriteFile()) return false;
  modified_ = false;
  return true;
}

bool TrkIniFile::WriteFile() {
  const size_t slash = LastPathDelimiter(fileName_, "\\");
  // The folder before the last backslash is created first; for "C:\x.ini" it is the drive "C:",
  // which needs nothing.
  if (slash != std::string::npos && !ForceFolders(std::string_view(fileName_).substr(0, slash))) {
    return false;
  }
  // The whole text replaces the file in one step.
  return host::ReplaceFileAtomically(fileName_, Text());
}

}  // namespace tessaly

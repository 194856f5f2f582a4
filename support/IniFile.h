// TrkIniFile: the engine's own reader and writer of INI files.
//
// The whole file is loaded into memory when the object is created, reads and writes work on that
// copy, and the file is written back in one piece (CR LF line ends) by UpdateFile, by SetFileName
// and by the destructor. A line ends at CR LF, CR or LF.
//
// Comment lines (";" first, with SkipComments, and before the first section always) and blank
// lines take no part in lookups, but a rewrite writes them back where they stood, so that the
// user's notes survive a change the engine makes; a section is written with an empty line after
// it unless it ends with one already. Lines before the first section are written only when
// comments are among them; what else the loading rules drop is gone after a rewrite: name=value
// lines before the first section, lines without "=" (with SkipNoEquals), sections without entries
// or comments, and all but one of each group of same-named sections. A file that is only read is
// never rewritten.
//
// The rewrite replaces the file atomically: a process that dies mid-write leaves the old file or
// the new one, never a torn one. The file is not held open between the load and the rewrite.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Result.h"
#include "support/SectionList.h"

namespace tessaly {

struct IniOptions {
  bool unquote = false;       // name="value" and name='value' lose the quotes
  bool trimEquals = false;    // blanks (space, TAB) around the first "=" are removed
  bool skipNoEquals = false;  // lines without "=" are dropped
  bool skipComments = false;  // lines beginning with ";" are comments, kept apart from the entries
  bool readOnly = false;      // nothing is ever written back
};

// Decides which of two sections with the same name survives a load: called with the name, the
// earlier section's lines and the later section's lines (both may be changed, to merge them).
// True keeps the earlier section, false keeps the later one; the other is dropped.
using DuplicateSectionHandler =
    std::function<bool(const std::string& name, TSectionLines& earlier, TSectionLines& later)>;

class TrkIniFile {
 public:
  // Stores the options and loads the file (see SetFileName). A file that cannot be opened leaves
  // the object empty with LoadStatus() failed; such an object never writes its file.
  explicit TrkIniFile(std::string_view fileName, IniOptions options = {},
                      DuplicateSectionHandler onDuplicateSection = {});
  TrkIniFile(const TrkIniFile&) = delete;
  TrkIniFile& operator=(const TrkIniFile&) = delete;
  // Writes pending changes (UpdateFile).
  virtual ~TrkIniFile();

  // The virtual operations, in their slot order.
  virtual std::string ReadString(std::string_view section, std::string_view name,
                                 std::string_view fallback);
  // Sets name=value. An empty name erases the section (when the section or the value is not
  // empty) or writes the file (when all three are empty).
  virtual void WriteString(std::string_view section, std::string_view name, std::string_view value);
  // Decimal, or hexadecimal after "0x"; `fallback` when the value is missing or not a number.
  virtual int32_t ReadInteger(std::string_view section, std::string_view name, int32_t fallback);
  virtual void WriteInteger(std::string_view section, std::string_view name, int32_t value);
  virtual bool ReadBool(std::string_view section, std::string_view name, bool fallback);
  virtual void WriteBool(std::string_view section, std::string_view name, bool value);
  // Appends the name part of each line of the section to `names` (which is not cleared).
  virtual void ReadSection(std::string_view section, std::vector<std::string>& names);
  // Replaces `names` by the section names in file order.
  virtual void ReadSections(std::vector<std::string>& names);
  // When the section exists, `lines` becomes its lines followed by those lines of the previous
  // content whose names the section does not have, so the previous content serves as defaults.
  // A missing section leaves `lines` alone.
  virtual void ReadSectionValues(std::string_view section, std::vector<std::string>& lines);
  // WriteString for each name=value line; lines with an empty name are skipped.
  virtual void WriteSectionValues(std::string_view section, const std::vector<std::string>& lines);
  virtual void EraseSection(std::string_view section);
  // Removes the first line of that name; false when there was none. A missing section is created
  // empty, as a lookup for writing does.
  virtual bool DeleteKey(std::string_view section, std::string_view name);
  // Appends the text as it would be written: the comments before the first section, then per
  // section with entries or comments, "[name]", its lines and an empty line (unless its last line
  // is empty).
  virtual void GetStrings(std::vector<std::string>& lines);
  // Writes the content back when it was modified. False when a write was due and failed (the
  // content then stays modified) or the file could not be loaded; true otherwise.
  virtual bool UpdateFile();

  // Writes pending changes of the current file, forgets everything and loads `fileName`. A name
  // without a folder part is taken in the Windows folder. The load status is also kept in
  // LoadStatus().
  host::Status SetFileName(std::string_view fileName);
  // Replaces the content by INI text read with the loading rules, as if it came from the file.
  void LoadFromText(std::string_view text);
  // The content as UpdateFile writes it.
  std::string Text() const;

  const std::string& FileName() const { return fileName_; }
  const IniOptions& Options() const { return options_; }
  bool ReadOnly() const { return options_.readOnly; }
  bool Modified() const { return modified_; }
  const host::Status& LoadStatus() const { return loadStatus_; }
  const TSectionList& Sections() const { return sections_; }

  // The process-wide Unquote setting with which the INI cache creates its objects. It starts true;
  // the engine switches it off at start-up, before any INI access.
  static bool DefaultUnquote();
  static void SetDefaultUnquote(bool unquote);

  // Where a file name without a folder part lives: the Windows folder, with a trailing backslash.
  static std::string ResolveFileName(std::string_view fileName);

 private:
  host::Status Load();
  void AddLine(std::string line);
  void RemoveDuplicateSections();
  // The section's lines, found from CurrentSection with wrap-around; created at the end when
  // `create` is set. nullptr when missing and not created.
  TSectionLines* LookupSection(std::string_view section, bool create);
  bool WriteFile();
  void KeepLine(std::string line);
  // Calls visit(std::string_view) for each line the file is written with.
  template <typename Visit>
  void ForEachWrittenLine(Visit&& visit) const;

  std::string fileName_;
  bool modified_ = false;
  TSectionList sections_;
  std::vector<std::string> preamble_;  // the comment and blank lines before the first section
  bool preambleHasComment_ = false;
  int currentSection_ = 0;
  IniOptions options_;
  DuplicateSectionHandler onDuplicateSection_;
  host::Status loadStatus_ = host::Status::Ok();
  TSectionLines* loadingSection_ = nullptr;  // where lines go while loading
};

}  // namespace tessaly

// The uninstall log: the INI file that the uninstaller reads to undo an installation.
//
// One section per kind of change, addressed by a numeric code whose low seven bits select the
// section (the high bit is free for the callers' own use). Everything is written through the INI
// cache (support/RegIni.h), which keeps an index per section, so a query whether a key is logged
// costs the same in a log of 100,000 files as in a log of ten.
//
// The log is a plain INI file that another program reads line by line, so an entry must stay one
// line with one "=" separating its key from its value: line breaks in keys and values are written
// as "||" (as the uninstall texts copied from the language file are), and a key that would break
// the line's form (empty, holding "=", or starting with ";" or "[") is refused rather than written
// in a form that would read back as something else, or as nothing, or erase the whole section.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "expr/EngineEvalEnvironment.h"

namespace tessaly {

class TXMLObject;

// The section codes.
enum UninstallSection : int {
  kLogCopyFiles = 0,
  kLogAddReg = 1,
  kLogAddIni = 2,
  kLogShortcuts = 3,
  kLogCreateDirs = 4,
  kLogCreateKeys = 5,
  kLogRegServers = 6,
  kLogRegFonts = 7,
  kLogSharedFiles = 8,
  kLogPreRunApp = 9,
  kLogRunApp = 10,
  kLogSharedAssemblies = 11,
  kLogEnvVars = 12,
};
inline constexpr int kUninstallSectionCount = 13;
// The bits of a code that select the section.
inline constexpr int kUninstallSectionMask = 0x7F;

// The section a code selects; empty for a code whose low seven bits name no section.
std::string_view UninstallSectionName(int code);

// A key or value as the log holds it: CR LF, CR and LF each become "||".
std::string UninstallLogText(std::string_view text);
// Whether `key` can be a key of the log at all (see above).
bool IsUninstallLogKey(std::string_view key);

// The run's uninstall-log descriptor. Writes do nothing, and queries answer no, unless the log is
// enabled and has a path.
class TUninstallLog final : public UninstallLogWriter {
 public:
  const std::string& Path() const { return path_; }
  // The log file (a Windows path); set by the installation run before it enables the log.
  void SetPath(std::string path) { path_ = std::move(path); }
  bool Enabled() const { return enabled_; }
  void EnableUninstallLog() { enabled_ = true; }
  // Whether writes reach the file.
  bool Writable() const { return enabled_ && !sealed_ && !path_.empty(); }
  // The registration has taken the finished log's digest: later writes would make the uninstaller
  // refuse the log, so they are refused instead.
  void Seal() { sealed_ = true; }

  // key=value into the section of `code`; nothing for a code that names no section.
  void WriteEntry(int code, std::string_view key, std::string_view value) override;
  // key=value into the named section (the engine's own sections included). False when nothing was
  // written: the log is not writable, the key is refused, or the file cannot be written.
  bool WriteSectionEntry(std::string_view section, std::string_view key, std::string_view value);
  // Whether the section of `code` holds the key, whatever its value.
  bool IsLogged(int code, std::string_view key) const;

  // "PreRunApp" (9) or "RunApp" (10): the value under the next number of the run counter the two
  // sections share. False, with the counter unchanged, when nothing was written.
  bool WriteRunEntry(int code, std::string_view value);
  // "SharedAssemblies": the value under the next number of the assemblies' counter.
  bool WriteAssemblyEntry(std::string_view value);
  // How many writes to a writable log were refused or failed: an installed thing the log does not
  // list would stay behind at the uninstall.
  size_t Failures() const { return failures_; }

  // The numbers the next entries take.
  int32_t NextRunNumber() const { return runCounter_; }
  int32_t NextAssemblyNumber() const { return assemblyCounter_; }

  // The plug-ins' record (CM_ADDLOGRECORD): nothing while the log is not enabled; otherwise both
  // texts are expanded in `scope` (the sender's package or the project database) and `line` is
  // split at its first "=" into key and value. Expansion errors propagate as EVariableError.
  bool AddLogRecord(std::string_view section, std::string_view line, TXMLObject& scope);

  // Back to the state at process start (disabled, no path, counters at 0 and 1): for tests.
  void Reset() {
    path_.clear();
    enabled_ = false;
    sealed_ = false;
    runCounter_ = 0;
    assemblyCounter_ = 1;
    failures_ = 0;
  }

 private:
  std::string path_;
  bool enabled_ = false;
  bool sealed_ = false;
  int32_t runCounter_ = 0;
  int32_t assemblyCounter_ = 1;
  size_t failures_ = 0;
};

}  // namespace tessaly

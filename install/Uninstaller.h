// The uninstaller's work: reading an uninstall log and undoing what it lists.
//
// The log is outside input (a text file in the installation folder that anyone may have edited),
// so reading it never fails: lines that are not "key=value" inside a section are passed over, and an
// entry whose form is wrong is reported and left alone. The undo runs in an order in which each
// step still finds what it needs: the programs that want the application present run first, then
// shortcuts, fonts and servers go while their files are still there, then the files, the registry
// values, INI entries and environment entries, then the folders and keys that are empty by then
// (deepest first), the uninstall key, and last the programs that run after the application is gone.
//
// Deletions never reach through a symbolic link: inside a folder that the installation created (and
// inside the log's own folder), a path whose folders include a link is left alone and reported, since
// the installation made none of them; the last component of a path is removed as itself.
//
// This unit depends on the host layer and support/ only, so that the uninstaller program that every
// package carries stays small.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tessaly {

// The uninstall log as read: the sections with their key=value lines in file order. Section and key
// names compare without regard to case; a key that appears twice in a section keeps its first place
// and its last value (as the INI writer of the installation would have left it), and sections of the
// same name are merged.
class UninstallLogContents {
 public:
  struct Entry {
    std::string key;
    std::string value;
  };
  static UninstallLogContents Parse(std::string_view text);

  // The section's entries; empty for a section the log does not have.
  const std::vector<Entry>& Section(std::string_view name) const;
  // The value of one key; empty when missing.
  std::string Value(std::string_view section, std::string_view key) const;

 private:
  struct SectionData {
    std::vector<Entry> entries;
    std::unordered_map<std::string, size_t> indexByKey;  // upper-cased key
  };
  std::unordered_map<std::string, SectionData> sections_;  // by upper-cased name
};

// A key as the log holds it, and back. A key that a line could not hold as it is (with "=" or a
// line break in it, starting with ";", "[" or "*", or with blanks or control characters at either
// end, which a reader trims) is written as "*" followed by the key with "%", "=", CR, LF and the
// blanks and control characters at its ends as "%" and two hexadecimal digits. No Windows path, registry path or name the engine logs starts
// with "*" otherwise, so every other key keeps its plain form. A "*" key whose escapes do not read
// stays as it is.
std::string UninstallLogKey(std::string_view key);
std::string UninstallLogKeyName(std::string_view logKey);

// One program of "PreRunApp" or "RunApp": 'command','arguments','folder',show,'message',wait,check.
struct UninstallRun {
  std::string commandLine;
  std::string arguments;
  std::string folder;
  int show = 0;
  std::string message;  // "||" stands for a line break
  bool wait = true;
  bool check = false;
  bool operator==(const UninstallRun&) const = default;
};
std::optional<UninstallRun> ParseUninstallRun(std::string_view text);

// An "AddReg" key: the registry key path (with its trailing backslash) followed by 'value name'.
struct UninstallRegValue {
  std::string key;
  std::string name;
  bool operator==(const UninstallRegValue&) const = default;
};
std::optional<UninstallRegValue> ParseUninstallRegValue(std::string_view text);

// An "AddIni" key: 'file','section','key'.
struct UninstallIniEntry {
  std::string file;
  std::string section;
  std::string key;
  bool operator==(const UninstallIniEntry&) const = default;
};
std::optional<UninstallIniEntry> ParseUninstallIniEntry(std::string_view text);

// Whether a registry key path names an application's key below
// "SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall".
bool IsUninstallKey(std::string_view keyPath);

// What the registration keeps of the state files the engine wrote, so that nobody else's text is
// taken for them: the digest of each file's bytes (HAVAL-256, 64 hexadecimal digits) under these
// value names of the application's Uninstall key.
inline constexpr char kUninstallLogDigestValue[] = "UninstallLogDigest";
inline constexpr char kSilentSettingsDigestValue[] = "SilentSettingsDigest";
std::string StateFileDigest(std::string_view bytes);
// Whether the registration `key` keeps `bytes`' digest under `valueName`.
bool MatchesRegisteredDigest(const std::string& key, std::string_view valueName, std::string_view bytes);

// The registration that vouches for `logText`: the Uninstall key (registry path) of the application
// the log names ("AppID" of its "Strings" section), under HKLM or HKCU, that keeps the digest of
// exactly these bytes; empty when there is none.
std::string RegistrationOfLog(std::string_view logText);
// Empty when `logText`, the log at `logPath`, is the one an installation registered (see
// RegistrationOfLog). Otherwise the message that refuses it: a log that anyone may have edited
// could name any file of the machine for deletion.
std::string UninstallLogRefusal(std::string_view logPath, std::string_view logText);

// Values that an uninstall which has begun keeps in the registration, so that the run that finishes
// it after a failure or a crash does not repeat what must happen once: the programs to run before
// uninstalling have run, and this installation's uses of its shared files were given back.
inline constexpr char kUninstallStartedValue[] = "UninstallStarted";
inline constexpr char kSharedFilesReleasedValue[] = "SharedFilesReleased";

// The name of the machine lock (platform/MachineLock.h) that an installation or uninstallation of
// the application holds while it changes the machine.
inline std::string ApplicationLockName(std::string_view appId) { return "application " + std::string(appId); }

struct UninstallOptions {
  // The log's Windows path: its folder is guarded like the installation's own folders, and the log
  // and its ".sss" are removed at the end.
  std::string logPath;
  // The running uninstaller's Windows path, removed at the end; empty leaves it.
  std::string programPath;
  // The registration that vouches for the log (RegistrationOfLog): removed only once everything
  // else is, and the place of the values above. Empty: the uninstall keys the log lists are the
  // registration, and nothing is recorded.
  std::string registrationKey;
  // Silent use (/s): nothing is asked and shared files whose count drops to 0 are removed.
  bool silent = false;
  // Asked in interactive use before such a shared file is removed; true removes it. Without it the
  // file stays.
  std::function<bool(const std::string& file)> confirmSharedRemoval;
  // Shows a program's message before it runs, in interactive use.
  std::function<void(const std::string& message)> showMessage;
};

struct UninstallReport {
  enum class Kind {
    kFailed,   // could not be removed or undone
    kMissing,  // a file that was already gone
    kKept,     // left on purpose: a folder or key that is not empty, a shared file still in use
  };
  struct Note {
    Kind kind;
    std::string what;
    std::string reason;
  };
  // What was done, in order: "<step> <item>", such as "file C:\App\a.txt" (for the tests and the
  // verbose output).
  std::vector<std::string> done;
  std::vector<Note> notes;
  // A "PreRunApp" program with check that failed stops everything else.
  bool stoppedBeforeStart = false;
  // Something the installation left could not be removed, or the registry not written: the
  // registration and the log stay, so that the application is still listed and its next uninstall
  // finishes the work (what is gone already counts as removed then).
  bool unfinished = false;

  bool Succeeded() const;
};

// Undoes what `log` lists on the open machine. Registry changes are flushed before each program
// runs and at the end.
//
// The work is ordered so that a failure or a crash at any point leaves either the application
// registered with its log intact, or nothing but what the last step removes: first everything the
// log lists, then (with all of that gone and written) the registration, and only once that removal
// is on the disk the log, its ".sss" and the uninstaller, and the folders that held them. The log
// itself is never changed, so its digest stays valid for the run that finishes an unfinished
// uninstall. A failure to write the registration's removal discards it, so that no later flush
// (the one when the machine closes included) removes the registration after all.
UninstallReport Uninstall(const UninstallLogContents& log, const UninstallOptions& options);

}  // namespace tessaly

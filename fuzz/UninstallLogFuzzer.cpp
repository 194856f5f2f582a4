// The uninstall log as the uninstaller reads it: the sections and keys, and each entry's own form
// (programs, registry values, INI entries). Every entry that reads back is written again in the
// installation's form and must read back the same; so must any text through the key escapes, and
// the escaped form must be one line's key.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/FuzzSupport.h"
#include "install/Uninstaller.h"
#include "platform/Codepage.h"
#include "platform/StringExtras.h"

using namespace tessaly;

namespace {

constexpr const char* kSections[] = {"CopyFiles", "AddReg",     "AddIni",   "Shortcuts",   "CreateDirs",
                                     "CreateKeys", "RegServers", "RegFonts", "SharedFiles", "PreRunApp",
                                     "RunApp",     "EnvVars",    "Strings"};

std::string RunText(const UninstallRun& run) {
  return "'" + run.commandLine + "','" + run.arguments + "','" + run.folder + "'," + std::to_string(run.show) +
         ",'" + run.message + "'," + (run.wait ? "1" : "0") + "," + (run.check ? "1" : "0");
}

void CheckEntry(const UninstallLogContents& log, const char* section, const UninstallLogContents::Entry& entry) {
  if (entry.key.empty()) fuzz::Fail("an empty key was read");
  if (log.Value(section, host::AnsiUpper(entry.key)) != entry.value) fuzz::Fail("a key's value differs by lookup");
  if (auto run = ParseUninstallRun(entry.value)) {
    if (ParseUninstallRun(RunText(*run)) != run) fuzz::Fail("a program entry reads back differently");
  }
  if (auto value = ParseUninstallRegValue(entry.key)) {
    if (ParseUninstallRegValue(value->key + "'" + value->name + "'") != value) {
      fuzz::Fail("a registry value entry reads back differently");
    }
  }
  if (auto ini = ParseUninstallIniEntry(entry.key)) {
    if (ParseUninstallIniEntry("'" + ini->file + "','" + ini->section + "','" + ini->key + "'") != ini) {
      fuzz::Fail("an INI entry reads back differently");
    }
  }
  (void)IsUninstallKey(entry.key);
}

void CheckKeyEscapes(std::string_view text) {
  const std::string logKey = UninstallLogKey(text);
  if (UninstallLogKeyName(logKey) != text) fuzz::Fail("an escaped key reads back differently");
  if (text.empty()) return;
  const bool oneLineKey = logKey.find_first_of("=\r\n") == std::string::npos && logKey.front() != ';' &&
                          logKey.front() != '[' && TrimBlanks(logKey).size() == logKey.size();
  if (!oneLineKey) fuzz::Fail("an escaped key cannot stand on a line of its own");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CheckKeyEscapes(fuzz::AsText(data, size));
  if (StateFileDigest(fuzz::AsText(data, size)).size() != 64) fuzz::Fail("a digest is not 64 digits");
  const UninstallLogContents log = UninstallLogContents::Parse(fuzz::AsText(data, size));
  for (const char* section : kSections) {
    for (const UninstallLogContents::Entry& entry : log.Section(section)) CheckEntry(log, section, entry);
  }
  return 0;
}

// INI files: loading under every combination of the loading options, the reads the engine makes,
// a change, and the rewritten text read again. The first byte chooses the options and whether the
// text comes through a file of the scratch machine; the rest is the file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "platform/FileSystem.h"
#include "support/IniFile.h"

using namespace tessaly;

namespace {

constexpr char kScratchIni[] = "C:\\fuzz.ini";

IniOptions OptionsFrom(uint8_t bits) {
  IniOptions options;
  options.unquote = (bits & 1) != 0;
  options.trimEquals = (bits & 2) != 0;
  options.skipNoEquals = (bits & 4) != 0;
  options.skipComments = (bits & 8) != 0;
  return options;
}

void ReadEverything(TrkIniFile& ini) {
  std::vector<std::string> sections;
  ini.ReadSections(sections);
  for (const std::string& section : sections) {
    std::vector<std::string> names;
    ini.ReadSection(section, names);
    std::vector<std::string> lines;
    ini.ReadSectionValues(section, lines);
    for (const std::string& name : names) {
      (void)ini.ReadString(section, name, "");
      (void)ini.ReadInteger(section, name, 0);
      (void)ini.ReadBool(section, name, false);
    }
  }
}

// The rewritten text, loaded again with the same options, is written the same way: a file the
// engine rewrites does not drift with each rewrite. Unquoting is left out: it takes one pair of
// quotes off at each load, by design.
void CheckRewriteIsStable(const TrkIniFile& ini, const IniOptions& options) {
  if (options.unquote) return;
  const std::string text = ini.Text();
  TrkIniFile again("", options);
  again.LoadFromText(text);
  if (again.Text() != text) fuzz::Fail("the rewritten text reads back differently");
}

// A value written into the first section under its first name reads back as written.
void CheckWrite(TrkIniFile& ini) {
  std::vector<std::string> sections;
  ini.ReadSections(sections);
  const std::string section = sections.empty() ? "Fuzz" : sections.front();
  std::vector<std::string> names;
  ini.ReadSection(section, names);
  const std::string name = names.empty() ? "Key" : names.front();
  if (section.empty() || name.empty() || name.find('=') != std::string::npos) return;
  const std::string value = "v=" + section;
  ini.WriteString(section, name, value);
  if (ini.ReadString(section, name, "") != value) fuzz::Fail("a written value reads back differently");
  (void)ini.DeleteKey(section, name);
  ini.EraseSection(section);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::OpenScratchMachine();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const IniOptions options = OptionsFrom(data[0]);
  const std::string_view text = fuzz::AsText(data + 1, size - 1);
  const bool throughFile = (data[0] & 16) != 0;

  if (throughFile) {
    if (!host::WriteWholeFile(kScratchIni, text)) fuzz::Fail("cannot write the scratch file");
    IniOptions readOnly = options;
    readOnly.readOnly = true;
    TrkIniFile ini(kScratchIni, readOnly);
    ReadEverything(ini);
    CheckRewriteIsStable(ini, options);
    return 0;
  }
  TrkIniFile ini("", options);
  ini.LoadFromText(text);
  ReadEverything(ini);
  CheckRewriteIsStable(ini, options);
  CheckWrite(ini);
  return 0;
}

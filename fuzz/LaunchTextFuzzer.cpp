// The project's texts that decide the language and whether the installation may start: the
// "Languages" list, the "SupportedOS" tokens, the "MinOSVersion" numbers, and a message of a
// language file used as a format. Parts separated by line feeds: Languages, SupportedOS,
// MinOSVersion, the message format.
#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "database/Variables.h"
#include "database/XOClasses.h"
#include "engine/LaunchConditions.h"
#include "fuzz/FuzzSupport.h"
#include "lang/Languages.h"
#include "support/OSVersion.h"
#include "support/RegIni.h"
#include "support/RunState.h"

using namespace tessaly;

namespace {

TOSVersion System(TOSKind kind, int32_t major, int32_t minor, int32_t build) {
  TOSVersion os;
  os.Kind = kind;
  os.Major = major;
  os.Minor = minor;
  os.Build = build;
  return os;
}

const TOSVersion kSystems[] = {
    System(osWinNT, 4, 0, 1381),  System(osWin2000, 5, 0, 2195), System(osWinXP, 5, 1, 2600),
    System(osWin95, 4, 0, 950),   System(osWin98, 4, 10, 2222),  System(osWinMe, 4, 90, 3000),
    System(osWin32s, 0, 0, 0),    System(osWinXP, INT_MAX, INT_MIN, -1),
};

void CheckSystemTests(std::string_view supported, std::string_view minimum) {
  for (const TOSVersion& os : kSystems) {
    (void)IsSystemSupported(supported, os);
    const bool tooOld = IsSystemTooOld(minimum, os);
    // A minimum that names the system's own numbers is met.
    const std::string own =
        std::to_string(os.Major) + "." + std::to_string(os.Minor) + "." + std::to_string(os.Build);
    if (IsSystemTooOld(own, os)) fuzz::Fail("the system is older than itself");
    if (minimum.empty() && tooOld) fuzz::Fail("an empty minimum refused a system");
  }
  if (!IsSystemSupported("", kSystems[0])) fuzz::Fail("an empty list refused a system");
}

void CheckFormat(std::string_view format, std::string_view argument) {
  const std::string text = FormatLangMessage(format, argument);
  if (text.size() > format.size() + argument.size()) fuzz::Fail("the format grew beyond its argument");
  if (format.find('%') == std::string_view::npos && text != format) fuzz::Fail("a text without % changed");
}

// The list built from "Languages": never empty, every line a non-empty upper-case code, "=", a
// name; the walk through FindLanguage visits each line once.
void CheckLanguageList(std::string_view languages) {
  const TXMLObjectPtr<TxoMainDatabase> database = TXMLObject::Create<TxoMainDatabase>(nullptr);
  database->Packages.Add().TempPath = "C:\\setup\\";
  SetVar(database.get(), "Languages", languages);
  BuildLanguageList(*database);
  const std::vector<std::string>& list = gRun.language.LanguageList;
  if (list.empty()) fuzz::Fail("the language list is empty");
  for (const std::string& line : list) {
    const size_t equals = line.find('=');
    if (equals == 0 || equals == std::string::npos) fuzz::Fail("a language line without a code");
  }
  size_t visited = 0;
  for (auto entry = FindLanguage(""); entry && visited <= list.size();
       entry = entry->nextCode ? FindLanguage(*entry->nextCode) : std::nullopt) {
    ++visited;
  }
  if (visited != list.size()) fuzz::Fail("the walk through the list does not visit each language once");
  ChooseStartLanguage(*database);
  if (GetVar(database.get(), "LangID", "").empty()) fuzz::Fail("no start language");
  (void)GetMessage(*database, LanguageMessage::kSystemTooOld);
  IniFlushAll();
  ResetRunState();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::OpenScratchMachine();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string_view> parts = fuzz::SplitAt(fuzz::AsText(data, size), '\n');
  const auto part = [&](size_t i) { return i < parts.size() ? parts[i] : std::string_view(); };
  CheckSystemTests(part(1), part(2));
  CheckFormat(part(3), part(2));
  CheckLanguageList(part(0));
  return 0;
}

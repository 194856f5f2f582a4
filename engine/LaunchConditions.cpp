#include "engine/LaunchConditions.h"

#include <algorithm>
#include <string>

#include "database/Variables.h"
#include "database/XOClasses.h"
#include "lang/Languages.h"
#include "platform/Codepage.h"
#include "support/OSVersion.h"
#include "support/PluginEvents.h"
#include "support/StrUtils.h"
#include "support/SystemUtils.h"
#include "tessaly/plugin.h"
#include "ui/MessageBoxes.h"

namespace tessaly {

namespace {

bool IsNTPlatform(const TOSVersion& os) {
  return os.Kind == osWinNT || os.Kind == osWin2000 || os.Kind == osWinXP;
}

// Whether one upper-cased token of "SupportedOS" names the running system.
bool TokenNamesSystem(std::string_view token, const TOSVersion& os) {
  if (IsNTPlatform(os)) {
    return token == "NT" || (token == "NT4" && os.Major == 4) ||
           (token == "2K" && os.Kind == osWin2000) || (token == "XP" && os.Kind == osWinXP);
  }
  return token == "9X" || (token == "95" && os.Kind == osWin95) ||
         (token == "98" && os.Kind == osWin98) || (token == "ME" && os.Kind == osWinMe);
}

TxoMainDatabase& Database() {
  if (!MainDatabase) CreateDatabaseGlobals();
  return *MainDatabase;
}

bool DatabaseConditionsHold() {
  for (const TxoLaunchCondition& condition : Database().LaunchConditions) {
    if (condition.CheckCondition()) continue;
    const std::string message = ExpandVars(&Database(), condition.Msg);
    if (!message.empty()) ui::WarningBox(message);
    return false;
  }
  return true;
}

}  // namespace

bool IsSystemSupported(std::string_view supportedOS, const TOSVersion& os) {
  if (supportedOS.empty()) return true;
  const std::string list = host::AnsiUpper(supportedOS);
  size_t start = 0;
  while (start <= list.size()) {
    const size_t comma = std::min(list.find(',', start), list.size());
    if (TokenNamesSystem(std::string_view(list).substr(start, comma - start), os)) return true;
    start = comma + 1;
  }
  return false;
}

bool IsSystemTooOld(std::string_view minOSVersion, const TOSVersion& os) {
  if (minOSVersion.empty()) return false;
  const int32_t major = StrToIntDef(ExtractWord(1, minOSVersion, "."), os.Major);
  const int32_t minor = StrToIntDef(ExtractWord(2, minOSVersion, "."), os.Minor);
  const int32_t build = StrToIntDef(ExtractWord(3, minOSVersion, "."), os.Build);
  if (major != os.Major) return major > os.Major;
  if (minor != os.Minor) return minor > os.Minor;
  return build > os.Build;
}

bool CheckLaunchConditions(const TOSVersion& os) {
  TxoMainDatabase& database = Database();
  if (!IsSystemSupported(GetVar(&database, "SupportedOS", ""), os)) {
    ui::WarningBox(GetMessage(LanguageMessage::kSystemNotSupported));
    return false;
  }
  const std::string minimum = GetVar(&database, "MinOSVersion", "");
  if (IsSystemTooOld(minimum, os)) {
    ui::WarningBox(FormatLangMessage(GetMessage(LanguageMessage::kSystemTooOld), minimum));
    return false;
  }
  if (GetVarBool(&database, "AdminRights", false) && !IsAdmin()) {
    ui::WarningBox(GetMessage(LanguageMessage::kNotAdministrator));
    return false;
  }
  if (!DatabaseConditionsHold()) return false;
  return CurrentPluginEvents().Broadcast(EV_CHECKLAUNCHCONDITIONS, 0, 0, false) == 0;
}

bool CheckLaunchConditions() { return CheckLaunchConditions(OSVersion()); }

}  // namespace tessaly

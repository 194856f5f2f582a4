/*
 * Decides whether the installation may start. CheckLaunchConditions runs the engine's system
 * checks, then each database launch condition in order, then a plug-in broadcast, and the first
 * failure ends the check with at most one warning. "SupportedOS" is matched token by token against
 * a fixed table; "MinOSVersion" is compared part by part.
 */
#include "engine/LaunchConditions.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>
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

// The tokens of "SupportedOS": each names a family, and within it any system or one kind (or, for
// NT4, one major version).
struct SystemToken {
  char text[4];
  bool ntFamily;
  int8_t kind;   // -1: any kind of the family
  int8_t major;  // -1: any major version
};
// Each text fits text[4] with its terminator; a token longer than three letters can match no
// entry.
constexpr SystemToken kSystemTokens[] = {
    {"NT", true, -1, -1},         {"NT4", true, -1, 4},         {"2K", true, osWin2000, -1},
    {"XP", true, osWinXP, -1},    {"9X", false, -1, -1},        {"95", false, osWin95, -1},
    {"98", false, osWin98, -1},   {"ME", false, osWinMe, -1},
};

bool IsNTFamily(const TOSVersion& os) {
  return os.Kind == osWinNT || os.Kind == osWin2000 || os.Kind == osWinXP;
}

// Whether one upper-cased token of "SupportedOS" names the running system.
bool TokenNamesSystem(std::string_view token, const TOSVersion& os) {
  for (const SystemToken& known : kSystemTokens) {
    // The first entry with equal text decides alone: its family must match, and a set kind or
    // major must equal the system's, so "NT4" holds only when os.Major is 4.
    if (token == known.text) {
      return known.ntFamily == IsNTFamily(os) && (known.kind < 0 || known.kind == os.Kind) &&
             (known.major < 0 || known.major == os.Major);
    }
  }
  return false;
}

// The warning of the first of the engine's own checks that fails; none when they hold.
std::optional<std::string> FailedSystemCheck(TxoMainDatabase& database, const TOSVersion& os) {
  // Read once, for the version test and for the text of its warning.
  const std::string minimum = GetVar(&database, "MinOSVersion", "");
  int message = 0;
  if (!IsSystemSupported(GetVar(&database, "SupportedOS", ""), os)) {
    message = LanguageMessage::kSystemNotSupported;
  } else if (IsSystemTooOld(minimum, os)) {
    message = LanguageMessage::kSystemTooOld;
  } else if (GetVarBool(&database, "AdminRights", false) && !IsAdmin()) {
    message = LanguageMessage::kNotAdministrator;
  } else {
    return std::nullopt;
  }
  std::string text = GetMessage(database, message);
  if (message == LanguageMessage::kSystemTooOld) text = FormatLangMessage(text, minimum);
  return text;
}

}  // namespace

bool IsSystemSupported(std::string_view supportedOS, const TOSVersion& os) {
  if (supportedOS.empty()) return true;
  const std::string list = host::AnsiUpper(supportedOS);
  size_t start = 0;
  // Testing start <= size also reads the last token: in "2K,XP" the comma at 2 gives "2K", then
  // find fails, comma is 5 and the token is "XP"; start 6 ends the loop. A trailing comma gives an
  // empty token, which names nothing.
  while (start <= list.size()) {
    const size_t comma = std::min(list.find(',', start), list.size());
    if (TokenNamesSystem(std::string_view(list).substr(start, comma - start), os)) return true;
    start = comma + 1;
  }
  return false;
}

bool IsSystemTooOld(std::string_view minOSVersion, const TOSVersion& os) {
  if (minOSVersion.empty()) return false;
  const int32_t own[] = {os.Major, os.Minor, os.Build};
  for (size_t part = 0; part < std::size(own); ++part) {
    // ExtractWord takes the 1-based dot-separated part; a missing part defaults to the system's
    // own and so compares equal. "5.1" against 5.0.100: majors equal, minor 1 > 0, so too old.
    const int32_t required = StrToIntDef(ExtractWord(part + 1, minOSVersion, "."), own[part]);
    if (required != own[part]) return required > own[part];
  }
  return false;
}

bool CheckLaunchConditions(TxoMainDatabase& database, const TOSVersion& os) {
  if (const std::optional<std::string> warning = FailedSystemCheck(database, os)) {
    ui::WarningBox(*warning);
    return false;
  }
  for (const TxoLaunchCondition& condition : database.LaunchConditions) {
    if (condition.CheckCondition()) continue;
    // A condition without a message stops the run without a word.
    const std::string message = ExpandVars(&database, condition.Msg);
    if (!message.empty()) ui::WarningBox(message);
    return false;
  }
  // Zero means no plug-in objected.
  return CurrentPluginEvents().Broadcast(EV_CHECKLAUNCHCONDITIONS, 0, 0, false) == 0;
}

bool CheckLaunchConditions(TxoMainDatabase& database) {
  return CheckLaunchConditions(database, OSVersion());
}

}  // namespace tessaly

// Whether the installation may run on this computer: the right Windows, administrator rights when
// the project asks for them, every launch condition of the project database, and no objection of a
// plug-in. The first test that fails shows its warning (captioned with AppTitle) and ends the check.
#pragma once

#include <string_view>

namespace tessaly {

class TxoMainDatabase;
struct TOSVersion;

// Whether `os` is one of the systems of a "SupportedOS" value: comma-separated tokens compared
// without regard to case and not trimmed (in "2K, XP" the second token is " XP", which names no
// system). NT, NT4, 2K and XP name the NT family and its versions, 9X, 95, 98 and ME the other one.
// An empty value allows every system.
bool IsSystemSupported(std::string_view supportedOS, const TOSVersion& os);

// Whether `os` is older than a "MinOSVersion" value, major.minor.build; a missing or unreadable
// number is taken as the running system's own. An empty value sets no minimum.
bool IsSystemTooOld(std::string_view minOSVersion, const TOSVersion& os);

// The checks of `database` against `os`, in their order: "SupportedOS", "MinOSVersion",
// "AdminRights", the database's launch conditions (a failing one with an empty message stops the run
// silently), then EV_CHECKLAUNCHCONDITIONS until a plug-in answers (non-zero: it has said why).
// False when the installation may not run.
bool CheckLaunchConditions(TxoMainDatabase& database, const TOSVersion& os);
// The same against the running system (OSVersion()).
bool CheckLaunchConditions(TxoMainDatabase& database);

}  // namespace tessaly

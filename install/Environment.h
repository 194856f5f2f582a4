// The environment step: the variables the installation sets for new processes, replaced or merged
// into lists such as PATH, and undone by rollback.
//
// Where a variable lives depends on the Windows family: on NT in the user's environment key
// "HKCU\Environment", on Windows 95, 98 and Me in the SET lines of "c:\autoexec.bat". The value a
// variable has before the step, which add_path merges with and rollback restores, is read from the
// same place. (The engine's own process environment is the host's, whose PATH holds host folders,
// so it is never taken for the machine's.)
#pragma once

#include <string>
#include <string_view>

namespace tessaly {

class TInstallActions;
class TxoMainDatabase;

inline constexpr std::string_view kUserEnvironmentKey = "HKCU\\Environment";
inline constexpr std::string_view kAutoexecFile = "c:\\autoexec.bat";

// The list form of add_path: entries split at ";", trimmed, empty ones and repeats (compared
// without regard to case) dropped, joined with ";" in their first order. On Windows 95, 98 and Me
// the entries of PATH (any case) take their short form where the folder exists.
std::string NormalizeList(std::string_view name, std::string_view list);

// Stores the variable for new processes; an empty value removes it. False for an empty name, a
// name holding "=", a name or value holding a line end or NUL (on 95/98/Me also Ctrl-Z, "<", ">" or
// "|", which would make the SET line something else), or a store that cannot be written. The
// autoexec.bat is replaced atomically: a failure leaves the old file.
bool SetEnvironment(std::string_view name, std::string_view value);

// The value the variable has for new processes (see above); empty when it is not set.
std::string EnvironmentValue(std::string_view name);

// Sets every environment variable of the main database, then of each package in package order,
// whose condition holds; each change is recorded in `actions` and sets the variable Reboot. False
// when a variable cannot be set (without a message).
bool ApplyEnvironment(TxoMainDatabase& database, TInstallActions& actions);

}  // namespace tessaly

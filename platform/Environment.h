// The process environment, as the ANSI environment functions of Windows show it.
//
// The environment is the host process's own, so programs that the engine starts inherit what it
// set. Names and values are ANSI text in the machine's code page, converted from and to the host's
// UTF-8 here. Names compare without regard to case, as on Windows; when the host holds several
// spellings of one name, the exact spelling is taken first, else the first in the host's order, and
// a variable that is set again keeps the spelling the host gave it ("PATH" stays "PATH").
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaly::host {

// GetEnvironmentVariableA: the value, or empty when the variable is not set.
std::optional<std::string> GetEnvironmentVariable(std::string_view name);

// SetEnvironmentVariableA: sets the variable, or removes it (every spelling of it) when `value`
// is empty. An empty name, or one holding "=", is refused.
bool SetEnvironmentVariable(std::string_view name, std::optional<std::string_view> value);

// ExpandEnvironmentStringsA: every "%NAME%" of a set variable becomes its value. A reference to a
// variable that is not set stays as written, and the "%" that closed it may open the next one.
std::string ExpandEnvironmentStrings(std::string_view text);

// GetEnvironmentStringsA: the whole environment as "name=value" lines, in the host's order.
std::vector<std::string> EnvironmentStrings();

}  // namespace tessaly::host

// The SET lines of "autoexec.bat", which hold the environment of Windows 95, 98 and Me.
//
// The file is read as a batch file is: lines end at CR LF, LF or CR, and a Ctrl-Z ends the text
// that command.com reads. A SET line of a variable is a line whose trimmed text starts with "SET "
// (any case) and whose name, the rest trimmed up to the first "=", equals the variable's name
// without regard to case. Everything that is not such a line, and everything after a Ctrl-Z, is
// kept byte for byte by a rewrite.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tessaly {

// Whether "SET name=value" can stand in a batch file as that one assignment: the name is not empty,
// neither starts nor ends with a blank and holds no "=", the name and value hold no line end, Ctrl-Z or NUL, and neither holds "<",
// ">" or "|", which command.com would take for a redirection or a pipe.
bool IsAutoexecAssignment(std::string_view name, std::string_view value);

// The value the last SET line of the variable assigns; empty when no line sets it.
std::optional<std::string> AutoexecValue(std::string_view text, std::string_view name);

// The text with the variable's SET lines replaced by "SET name=value", or, for an empty value,
// left out. When no line set the variable and the value is not empty, the line is added at the end
// of the text that command.com reads (before a Ctrl-Z). New lines end with CR LF.
std::string RewriteAutoexec(std::string_view text, std::string_view name, std::string_view value);

}  // namespace tessaly

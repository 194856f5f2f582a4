// What the toolbox's commands share: their error reports and the host files they read and write.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/Result.h"

namespace tessaly::tools {

// "tessaly COMMAND: PROBLEM", a blank line and the command's usage on stderr; answers kExitUsage.
int ReportUsageError(std::string_view command, std::string_view problem, std::string_view usage);
// "tessaly COMMAND: MESSAGE" on stderr; answers kExitFailure.
int ReportFailure(std::string_view command, std::string_view message);

// The whole content of a host file named on the command line; empty when it cannot be read (also
// for a folder).
std::optional<std::string> ReadHostFile(const std::string& path);
// Replaces a regular file (or creates a new one) atomically, keeping its permission bits; the failure
// says why, also for a folder, a device or a symbolic link, which are never written.
host::Status ReplaceHostFile(const std::string& path, std::string_view data);
bool WriteStandardOutput(std::string_view data);

// A database's plain side is XML: "<" first, after an optional UTF-8 byte order mark and blanks.
bool LooksLikeXml(std::string_view text);

}  // namespace tessaly::tools

// Reading a project or package database file ("main.pdb", "db.pdb") as plain XML text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tessaly {

// The whole file at the Windows path `path`, deciphered; empty when it cannot be read. A wrong key
// or a damaged file gives text that is not XML, which the XML parser reports.
std::optional<std::string> ReadProjectDatabase(std::string_view path);

}  // namespace tessaly

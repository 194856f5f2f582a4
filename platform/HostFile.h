// Reading files by their host path, for the few small files the host layer reads itself (a
// program's first bytes, /proc entries, a prefix's "wineserver" file). A descriptor and read(2)
// take far less code than a std::ifstream, whose constructor, buffer and locale are expanded where
// it is used.
#pragma once

#include <optional>
#include <string>

namespace tessaly::host {

// The first `limit` bytes of the file, all of it when it is shorter; nothing when it cannot be
// opened or read. Files whose size the kernel reports as 0, as in /proc, are read to their end.
std::optional<std::string> ReadHostFile(const std::string& hostPath, size_t limit = std::string::npos);

// The process's file-creation mask, read without changing it.
unsigned ProcessUmask();

// Carries the extended attribute in which Wine keeps a file's DOS attributes ("user.DOSATTRIB")
// from one open file to another, or removes it from `to` when `from` has none.
void CopyDosAttribute(int from, int to);

}  // namespace tessaly::host

// Reading files by their host path, for the few small files the host layer reads itself (a
// program's first bytes, /proc entries, a prefix's "wineserver" file). A descriptor and read(2)
// take far less code than a std::ifstream, whose constructor, buffer and locale are expanded where
// it is used.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tessaly::host {

// The first `limit` bytes of the file, all of it when it is shorter; nothing when it cannot be
// opened or read. Files whose size the kernel reports as 0, as in /proc, are read to their end.
std::optional<std::string> ReadHostFile(const std::string& hostPath, size_t limit = std::string::npos);

// What the host tells of an entry by its host path, links followed.
struct HostFileInfo {
  bool regular = false;  // a regular file (not a folder, a device, a FIFO or a socket)
  uint64_t size = 0;
  int64_t modified = 0;  // the last change of its content, in seconds since 1970 (UTC)
};
// Nothing when the entry does not exist or cannot be looked at; errno then tells why.
std::optional<HostFileInfo> HostFileStatus(const std::string& hostPath);

// Lets everybody read and run the file, and its owner write it; false when the host refuses, errno
// telling why.
bool MakeHostFileExecutable(const std::string& hostPath);

// The process's file-creation mask, read without changing it.
unsigned ProcessUmask();

// Carries the extended attribute in which Wine keeps a file's DOS attributes ("user.DOSATTRIB")
// from one open file to another, or removes it from `to` when `from` has none.
void CopyDosAttribute(int from, int to);

}  // namespace tessaly::host

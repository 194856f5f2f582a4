#include "platform/HostFile.h"

#include <algorithm>
#include <string>

// After the layer's headers: <windows.h> defines their constants' names as macros.
#include "platform/win32/WindowsApi.h"

// Host files on Windows: a host path is the Windows path itself.
namespace tessaly::host {

std::optional<std::string> ReadHostFile(const std::string& hostPath, size_t limit) {
  const HANDLE file = CreateFileA(hostPath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  std::string data;
  char buffer[65536];
  bool ok = true;
  while (data.size() < limit) {
    DWORD count = 0;
    const size_t wanted = std::min<size_t>(sizeof buffer, limit - data.size());
    if (!ReadFile(file, buffer, static_cast<DWORD>(wanted), &count, nullptr)) {
      ok = false;
      break;
    }
    if (count == 0) break;
    data.append(buffer, count);
  }
  CloseHandle(file);
  if (!ok) return std::nullopt;
  return data;
}

// Windows has no file-creation mask: a new file takes the access rules its folder passes on.
unsigned ProcessUmask() { return 0; }

// The DOS attributes live in the file system itself on Windows and travel with the file as the
// system copies and replaces it (see AtomicFile), so there is no attribute of Wine's to carry.
void CopyDosAttribute(int, int) {}

}  // namespace tessaly::host

#include "platform/Path.h"

#include <string>

#include "platform/Environment.h"

// After the layer's headers: <windows.h> defines their constants' names as macros.
#include "platform/win32/WindowsApi.h"

// Paths on Windows: the machine is the computer, so a host path is the Windows path itself (ANSI,
// as the A functions take it) and the drive links are the system's own drives.
namespace tessaly::host {

namespace {

// A call that fills a buffer and answers the length it needs when the buffer is too small.
template <typename Call>
std::string Filled(Call call) {
  std::string buffer(MAX_PATH, '\0');
  for (int attempt = 0; attempt < 4; ++attempt) {
    const DWORD length = call(buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return {};
    if (length < buffer.size()) {
      buffer.resize(length);
      return buffer;
    }
    buffer.assign(length + 1, '\0');
  }
  return {};
}

std::string WithoutTrailingBackslash(std::string path) {
  if (path.size() > 3 && path.back() == '\\') path.pop_back();
  return path;
}

}  // namespace

std::optional<std::string> HostPath(std::string_view windowsPath) {
  std::string path = FullPathName(windowsPath);
  if (path.rfind("\\\\?\\", 0) == 0) path.erase(0, 4);
  if (path.size() < 2 || path[1] != ':') return std::nullopt;  // \\server\share and the like
  return path;
}

// The long, stored spelling of an existing path with every "." and ".." resolved, so that two
// spellings of one place compare equal.
std::string CanonicalHostPath(const std::string& hostPath) {
  const std::string full = FullPathName(hostPath);
  if (full.empty() || GetFileAttributesA(full.c_str()) == INVALID_FILE_ATTRIBUTES) return {};
  const std::string longName = Filled([&](char* buffer, DWORD size) {
    return GetLongPathNameA(full.c_str(), buffer, size);
  });
  return WithoutTrailingBackslash(longName.empty() ? full : longName);
}

std::string ResolvedHostPath(std::string_view windowsPath) {
  const std::optional<std::string> path = HostPath(windowsPath);
  return path ? CanonicalHostPath(*path) : std::string();
}

std::string WindowsPathFromHost(std::string_view hostPath) { return FullPathName(hostPath); }

std::string RunningProgramPath(std::string_view argument0) {
  if (const std::optional<std::string> setup = GetEnvironmentVariable(kSetupProgramVariable)) {
    if (!setup->empty()) return FullPathName(*setup);
  }
  const std::string own = Filled([](char* buffer, DWORD size) {
    const DWORD length = GetModuleFileNameA(nullptr, buffer, size);
    return length >= size ? size : length;  // a cut name answers the buffer's size
  });
  return own.empty() ? FullPathName(argument0) : own;
}

std::string FullPathName(std::string_view windowsPath) {
  if (windowsPath.empty()) return {};
  const std::string path(windowsPath);
  return Filled([&](char* buffer, DWORD size) { return GetFullPathNameA(path.c_str(), size, buffer, nullptr); });
}

std::string CurrentDirectory() {
  return WithoutTrailingBackslash(
      Filled([](char* buffer, DWORD size) { return GetCurrentDirectoryA(size, buffer); }));
}

bool SetCurrentDirectory(std::string_view windowsPath) {
  return SetCurrentDirectoryA(std::string(windowsPath).c_str()) != FALSE;
}

std::string ShortPathName(std::string_view windowsPath) {
  const std::string path(windowsPath);
  return Filled([&](char* buffer, DWORD size) { return GetShortPathNameA(path.c_str(), buffer, size); });
}

}  // namespace tessaly::host

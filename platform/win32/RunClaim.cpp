#include "platform/RunClaim.h"

#include <string>

#include "platform/Path.h"

// After the layer's headers: <windows.h> defines their constants' names as macros.
#include "platform/win32/WindowsApi.h"

// On Windows the claim is the claim file held open without sharing: nobody else can open it while
// the run lives, and the system closes it when the process ends in any way.
namespace tessaly::host {

namespace {

constexpr char kClaimFileName[] = ".tessaly-run";

std::optional<std::string> ClaimFile(std::string_view folder) {
  std::optional<std::string> path = HostPath(folder);
  if (!path || path->empty()) return std::nullopt;
  if (path->back() != '\\') *path += '\\';
  return *path + kClaimFileName;
}

HANDLE OpenExclusively(const std::string& path, DWORD disposition) {
  // FILE_FLAG_OPEN_REPARSE_POINT: a link planted under the claim's name is opened as itself.
  return CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, disposition,
                     FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

}  // namespace

std::optional<RunClaim> RunClaim::Take(std::string_view folder) {
  const std::optional<std::string> path = ClaimFile(folder);
  if (!path) return std::nullopt;
  const HANDLE handle = OpenExclusively(*path, CREATE_ALWAYS);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  return RunClaim(static_cast<int>(reinterpret_cast<intptr_t>(handle)));
}

bool RunClaim::Abandoned(std::string_view folder) {
  const std::optional<std::string> path = ClaimFile(folder);
  if (!path) return false;
  const HANDLE handle = OpenExclusively(*path, OPEN_EXISTING);
  if (handle == INVALID_HANDLE_VALUE) return false;  // missing, or held by a live run
  CloseHandle(handle);
  return true;
}

std::optional<RunClaim> RunClaim::TakeOver(std::string_view folder) {
  const std::optional<std::string> path = ClaimFile(folder);
  if (!path) return std::nullopt;
  const HANDLE handle = OpenExclusively(*path, OPEN_EXISTING);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;  // missing, or held by a live run
  return RunClaim(static_cast<int>(reinterpret_cast<intptr_t>(handle)));
}

RunClaim::~RunClaim() {
  if (fd_ >= 0) CloseHandle(reinterpret_cast<HANDLE>(static_cast<intptr_t>(fd_)));
}

}  // namespace tessaly::host

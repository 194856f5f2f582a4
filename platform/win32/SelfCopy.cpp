#include "platform/SelfCopy.h"

#include <cstdlib>
#include <string>

#include "platform/Codepage.h"
#include "platform/Environment.h"
#include "platform/Path.h"

// After the layer's headers: <windows.h> defines their constants' names as macros.
#include "platform/win32/WindowsApi.h"

namespace tessaly::host {

namespace {

// Set in the copy's environment: "<original's process id>|<original's Windows path>".
constexpr char kHandoverVariable[] = "TESSALY_HANDOVER_FROM";
// How long the copy waits for the original to end.
constexpr DWORD kOriginalWaitMs = 60 * 1000;
constexpr int kUnmapAttempts = 100;
constexpr DWORD kUnmapPauseMs = 50;

// The command line's arguments after the program's name, as written.
std::string ArgumentsOf(const char* commandLine) {
  std::string_view line(commandLine);
  size_t i = 0;
  bool quoted = false;
  for (; i < line.size(); ++i) {
    if (line[i] == '"') quoted = !quoted;
    if (!quoted && (line[i] == ' ' || line[i] == '\t')) break;
  }
  return std::string(line.substr(i));
}

bool Inside(const std::string& path, std::string_view folder) {
  std::string prefix = CanonicalHostPath(FullPathName(folder));
  const std::string resolved = CanonicalHostPath(path);
  if (prefix.empty() || resolved.empty()) return false;
  if (prefix.back() != '\\') prefix += '\\';
  return resolved.size() > prefix.size() && AnsiSameText(std::string_view(resolved).substr(0, prefix.size()), prefix);
}

}  // namespace

Handover HandOverToTemporaryCopy(std::string_view folder, std::string& programPath) {
  if (const std::optional<std::string> from = GetEnvironmentVariable(kHandoverVariable)) {
    // The copy: the original ends as soon as it has started us.
    SetEnvironmentVariable(kHandoverVariable, std::nullopt);
    const size_t bar = from->find('|');
    if (bar != std::string::npos) {
      const DWORD pid = static_cast<DWORD>(std::strtoul(from->c_str(), nullptr, 10));
      if (const HANDLE original = OpenProcess(SYNCHRONIZE, FALSE, pid)) {
        WaitForSingleObject(original, kOriginalWaitMs);
        CloseHandle(original);
      }
      const std::string self = programPath;
      programPath = from->substr(bar + 1);
      // The system unmaps an ended program's file lazily: until then it can be deleted only in
      // name, and its folder not at all.
      for (int attempt = 0; attempt < kUnmapAttempts; ++attempt) {
        const HANDLE file = CreateFileA(programPath.c_str(), DELETE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
          CloseHandle(file);
          break;
        }
        if (GetLastError() != ERROR_SHARING_VIOLATION && GetLastError() != ERROR_ACCESS_DENIED) break;
        Sleep(kUnmapPauseMs);
      }
      // The copy and its folder go at the next restart, where the system allows it.
      MoveFileExA(self.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
      const size_t separator = self.find_last_of('\\');
      if (separator != std::string::npos) {
        MoveFileExA(self.substr(0, separator).c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
      }
    }
    return Handover::kCarryOn;
  }
  if (programPath.empty() || !Inside(programPath, folder)) return Handover::kCarryOn;

  char temp[MAX_PATH];
  const DWORD length = GetTempPathA(MAX_PATH, temp);
  if (length == 0 || length >= MAX_PATH) return Handover::kCarryOn;
  std::string room;
  for (unsigned attempt = 0; attempt < 100 && room.empty(); ++attempt) {
    char name[32];
    wsprintfA(name, "tsu%08lx", static_cast<unsigned long>(GetTickCount() * 2654435761u + attempt));
    const std::string candidate = std::string(temp) + name;
    if (CreateDirectoryA(candidate.c_str(), nullptr)) room = candidate;
  }
  if (room.empty()) return Handover::kCarryOn;
  const size_t separator = programPath.find_last_of('\\');
  const std::string copy = room + "\\" + programPath.substr(separator + 1);
  if (!CopyFileA(programPath.c_str(), copy.c_str(), TRUE)) {
    RemoveDirectoryA(room.c_str());
    return Handover::kCarryOn;
  }
  SetEnvironmentVariable(kHandoverVariable, std::to_string(GetCurrentProcessId()) + "|" + programPath);
  std::string commandLine = "\"" + copy + "\"" + ArgumentsOf(GetCommandLineA());
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  const bool ok = CreateProcessA(copy.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, temp,
                                 &startup, &started) != FALSE;
  SetEnvironmentVariable(kHandoverVariable, std::nullopt);
  if (!ok) {
    DeleteFileA(copy.c_str());
    RemoveDirectoryA(room.c_str());
    return Handover::kCarryOn;
  }
  CloseHandle(started.hThread);
  CloseHandle(started.hProcess);
  return Handover::kEndNow;
}

}  // namespace tessaly::host

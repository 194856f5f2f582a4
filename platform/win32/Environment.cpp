/*
 * Reads, sets, expands and lists the process environment through the Windows ANSI calls. The
 * reading and expanding calls start from a guessed buffer and grow it to the size Windows reports
 * until the result fits.
 */
#include "platform/Environment.h"

#include "platform/win32/WindowsApi.h"

namespace tessaly::host {

// The process's environment is Windows' own, in the system's ANSI code page, which on Windows is
// the engine's: nothing to convert.

std::optional<std::string> GetEnvironmentVariable(std::string_view name) {
  const std::string key(name);
  std::string value(256, '\0');
  for (;;) {
    // A variable whose value is empty also makes the call return 0 without setting an error, so
    // clearing the error first lets it come back as an empty string rather than nullopt.
    SetLastError(ERROR_SUCCESS);
    const DWORD length = GetEnvironmentVariableA(key.c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (length == 0) {
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();
    }
    // A result below the buffer size counts the characters copied. Otherwise it is the size
    // needed: a 300-character value in 256 bytes returns 301, and the loop retries.
    if (length < value.size()) {
      value.resize(length);
      return value;
    }
    value.resize(length);  // the size needed, its terminator included
  }
}

bool SetEnvironmentVariable(std::string_view name, std::optional<std::string_view> value) {
  if (name.empty() || name.find('=') != std::string_view::npos) return false;
  const std::string key(name);
  if (!value) {
    // Removing a variable that is not there counts as success.
    return SetEnvironmentVariableA(key.c_str(), nullptr) != 0 || GetLastError() == ERROR_ENVVAR_NOT_FOUND;
  }
  return SetEnvironmentVariableA(key.c_str(), std::string(*value).c_str()) != 0;
}

std::string ExpandEnvironmentStrings(std::string_view text) {
  const std::string source(text);
  std::string expanded(source.size() + 256, '\0');
  for (;;) {
    const DWORD length = ExpandEnvironmentStringsA(source.c_str(), expanded.data(), static_cast<DWORD>(expanded.size()));
    // On failure the text comes back unexpanded.
    if (length == 0) return source;
    // Here the count includes the terminator, so a count equal to the buffer size still fits.
    if (length <= expanded.size()) {
      expanded.resize(length - 1);  // the count includes the terminator
      return expanded;
    }
    expanded.resize(length);
  }
}

std::vector<std::string> EnvironmentStrings() {
  std::vector<std::string> lines;
  char* block = GetEnvironmentStringsA();
  if (block == nullptr) return lines;
  // The block holds NUL-terminated strings one after another, and an empty string ends it.
  for (const char* line = block; *line != '\0'; line += std::string_view(line).size() + 1) {
    lines.emplace_back(line);
  }
  FreeEnvironmentStringsA(block);
  return lines;
}

}  // namespace tessaly::host

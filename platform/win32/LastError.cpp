#include "platform/LastError.h"

#include "platform/win32/WindowsApi.h"

namespace tessaly::host {

std::string LastErrorText() {
  const DWORD error = GetLastError();
  if (error == ERROR_SUCCESS) return std::string();
  char buffer[512];
  DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
                                0, buffer, sizeof buffer, nullptr);
  if (length == 0) return "error " + std::to_string(error);
  // The system's texts end with a full stop and a line end; the log line has its own.
  while (length > 0 && (buffer[length - 1] == '\r' || buffer[length - 1] == '\n' ||
                        buffer[length - 1] == ' ' || buffer[length - 1] == '.')) {
    --length;
  }
  return std::string(buffer, length);
}

void ClearLastError() { SetLastError(ERROR_SUCCESS); }

}  // namespace tessaly::host

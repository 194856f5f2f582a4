/* A program of an installation that needs Windows restarted, as prerequisites do: it appends a line
 * to the file its argument names, asks Windows for a restart and waits to be ended by it (a minute
 * at most, so that a restart that never comes cannot hold the test for ever). */
#include <windows.h>

int main(int argc, char** argv) {
  if (argc > 1) {
    const HANDLE log = CreateFileA(argv[1], FILE_APPEND_DATA, FILE_SHARE_READ, NULL, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    DWORD written;
    if (log != INVALID_HANDLE_VALUE) {
      WriteFile(log, "asked\r\n", 7, &written, NULL);
      CloseHandle(log);
    }
  }
  if (!ExitWindowsEx(EWX_REBOOT, 0)) return 1;
  Sleep(60000);
  return 0;
}

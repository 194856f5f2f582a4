/* A stand-in for the engine in the loader's tests: prints what it was started with, one
 * "name=value" line each (its command line, its own file, the setup program variable, the current
 * folder), and ends with the exit code of its last argument "/exit:N". */
#include <windows.h>

static void PrintLine(const char* name, const WCHAR* value) {
  char text[8192];
  const int length = WideCharToMultiByte(CP_UTF8, 0, value, -1, text, sizeof text, NULL, NULL);
  DWORD written;
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  WriteFile(out, name, (DWORD)lstrlenA(name), &written, NULL);
  WriteFile(out, "=", 1, &written, NULL);
  if (length > 1) WriteFile(out, text, (DWORD)(length - 1), &written, NULL);
  WriteFile(out, "\n", 1, &written, NULL);
}

int main(void) {
  static WCHAR buffer[32768];
  PrintLine("command-line", GetCommandLineW());
  GetModuleFileNameW(NULL, buffer, 32768);
  PrintLine("module", buffer);
  if (!GetEnvironmentVariableW(L"TESSALY_SETUP_PROGRAM", buffer, 32768)) buffer[0] = 0;
  PrintLine("setup-program", buffer);
  GetCurrentDirectoryW(32768, buffer);
  PrintLine("current-folder", buffer);
  const WCHAR* line = GetCommandLineW();
  const WCHAR* exitSwitch = NULL;
  for (const WCHAR* p = line; *p; ++p) {
    if (p[0] == L'/' && p[1] == L'e' && p[2] == L'x' && p[3] == L'i' && p[4] == L't' && p[5] == L':') exitSwitch = p + 6;
  }
  int code = 0;
  while (exitSwitch != NULL && *exitSwitch >= L'0' && *exitSwitch <= L'9') code = code * 10 + (*exitSwitch++ - L'0');
  return code;
}

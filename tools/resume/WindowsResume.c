/* Resume.exe as the Windows build ships it: the restart program that packages carry. An
 * installation that was suspended for a restart registers it under RunOnce; at the next log-on it
 * tells the user that the installation goes on and starts the engine again on the saved folder:
 *
 *   Resume.exe "ENGINE" /resume:"FOLDER" "MESSAGE" "TITLE"
 *
 * It shows MESSAGE under TITLE (when there is one), starts ENGINE /resume:"FOLDER", waits for it, so
 * that whatever ran it sees the machine as the engine left it, and ends with the engine's exit
 * code: 2 for wrong arguments, 3 when the engine cannot start. Plain C over kernel32 and user32,
 * with no C++ runtime: it is carried in every package. */
#include <windows.h>

#define EXIT_USAGE 2
#define EXIT_NO_ENGINE 3

static const WCHAR kResumeSwitch[] = L"resume:";

static int IsResumeSwitch(const WCHAR* argument) {
  if (argument[0] != L'/' && argument[0] != L'-') return 0;
  const int length = lstrlenW(kResumeSwitch);
  if (lstrlenW(argument + 1) < length) return 0;
  return CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, argument + 1, length, kResumeSwitch, length) ==
         CSTR_EQUAL;
}

static void Report(const WCHAR* what) {
  const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  char text[1024];
  const int length = WideCharToMultiByte(CP_UTF8, 0, what, -1, text, sizeof text - 2, NULL, NULL);
  DWORD written;
  if (length > 0 && error != NULL && error != INVALID_HANDLE_VALUE) {
    lstrcatA(text, "\n");
    WriteFile(error, "Resume.exe: ", 12, &written, NULL);
    WriteFile(error, text, (DWORD)lstrlenA(text), &written, NULL);
  }
}

/* The folder of the switch, without one pair of surrounding quotes. */
static const WCHAR* SwitchFolder(WCHAR* argument) {
  WCHAR* folder = argument + 1 + lstrlenW(kResumeSwitch);
  const int length = lstrlenW(folder);
  if (length >= 2 && folder[0] == L'"' && folder[length - 1] == L'"') {
    folder[length - 1] = 0;
    ++folder;
  }
  return folder;
}

int wmain(int argc, WCHAR** argv) {
  const WCHAR* engine = NULL;
  const WCHAR* folder = NULL;
  const WCHAR* texts[2] = {NULL, NULL};
  int textCount = 0;
  for (int i = 1; i < argc; ++i) {
    if (IsResumeSwitch(argv[i])) {
      folder = SwitchFolder(argv[i]);
    } else if (engine == NULL) {
      engine = argv[i];
    } else if (textCount < 2) {
      texts[textCount++] = argv[i];
    } else {
      Report(L"too many arguments");
      return EXIT_USAGE;
    }
  }
  if (engine == NULL || engine[0] == 0 || folder == NULL || folder[0] == 0) {
    Report(L"usage: Resume.exe ENGINE /resume:FOLDER [MESSAGE [TITLE]]");
    return EXIT_USAGE;
  }
  if (texts[0] != NULL && texts[0][0] != 0) {
    MessageBoxW(NULL, texts[0], texts[1] != NULL ? texts[1] : L"", MB_OK | MB_ICONINFORMATION | MB_SETFOREGROUND);
  }

  const int length = lstrlenW(engine) + lstrlenW(folder) + 16;
  WCHAR* commandLine = (WCHAR*)HeapAlloc(GetProcessHeap(), 0, (SIZE_T)length * sizeof(WCHAR));
  if (commandLine == NULL) return EXIT_NO_ENGINE;
  lstrcpyW(commandLine, L"\"");
  lstrcatW(commandLine, engine);
  lstrcatW(commandLine, L"\" /resume:\"");
  lstrcatW(commandLine, folder);
  lstrcatW(commandLine, L"\"");
  STARTUPINFOW startup;
  ZeroMemory(&startup, sizeof startup);
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process;
  DWORD exitCode = EXIT_NO_ENGINE;
  /* The engine's own path, never a search: a program of that name elsewhere is not it. */
  if (CreateProcessW(engine, commandLine, NULL, NULL, TRUE, 0, NULL, NULL, &startup, &process)) {
    CloseHandle(process.hThread);
    WaitForSingleObject(process.hProcess, INFINITE);
    if (!GetExitCodeProcess(process.hProcess, &exitCode)) exitCode = EXIT_NO_ENGINE;
    CloseHandle(process.hProcess);
  } else {
    Report(L"cannot start the installer engine");
  }
  HeapFree(GetProcessHeap(), 0, commandLine);
  return (int)exitCode;
}

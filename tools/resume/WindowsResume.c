/* Resume.exe as the Windows build ships it: the restart program that packages carry. An
 * installation that was suspended for a restart registers it under RunOnce; at the next log-on it
 * tells the user that the installation goes on and starts the engine again on the saved folder:
 *
 *   Resume.exe "ENGINE" /resume:"FOLDER" "MESSAGE" "TITLE" /statedigest:DIGEST
 *
 * It shows MESSAGE under TITLE (when there is one), starts ENGINE /resume:"FOLDER" /statedigest:DIGEST
 * (the digest of the saved state, which the engine checks before it follows it), waits for it, so
 * that whatever ran it sees the machine as the engine left it, and ends with the engine's exit
 * code: 2 for wrong arguments, 3 when the engine cannot start. Plain C over kernel32 and user32,
 * with no C++ runtime: it is carried in every package.
 *
 * When it lies in the very folder it resumes (as packages carry it), which the engine removes at the
 * end while Windows removes no running program, it first hands its work to a copy of itself in a
 * fresh folder below the temporary folder and ends with 0. The copy waits for it to end, does the
 * work, and leaves itself to be removed at the next restart. */
#include <windows.h>

#define EXIT_USAGE 2
#define EXIT_NO_ENGINE 3

static const WCHAR kResumeSwitch[] = L"resume:";
static const WCHAR kDigestSwitch[] = L"statedigest:";
/* Set in the copy's environment: "<process id>|<file>" of the Resume.exe that started it. */
static const WCHAR kHandoverVariable[] = L"TESSALY_RESUME_FROM";
#define LONG_PATH 32768
/* How long the copy waits for the original to end, and for its file to be unmapped. */
#define ORIGINAL_WAIT_MS 60000
#define UNMAP_ATTEMPTS 100
#define UNMAP_PAUSE_MS 50

static int IsSwitch(const WCHAR* argument, const WCHAR* name) {
  if (argument[0] != L'/' && argument[0] != L'-') return 0;
  const int length = lstrlenW(name);
  if (lstrlenW(argument + 1) < length) return 0;
  return CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, argument + 1, length, name, length) == CSTR_EQUAL;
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

/* A path in the long form that the system compares, in a buffer of LONG_PATH characters. */
static DWORD LongFullPath(const WCHAR* path, WCHAR* out) {
  static WCHAR full[LONG_PATH];
  const DWORD length = GetFullPathNameW(path, LONG_PATH, full, NULL);
  if (length == 0 || length >= LONG_PATH) return 0;
  const DWORD longLength = GetLongPathNameW(full, out, LONG_PATH);
  if (longLength != 0 && longLength < LONG_PATH) return longLength;
  lstrcpyW(out, full);
  return length;
}

/* Whether the file lies below the folder (the same folder spelled in any case or form). */
static int LiesIn(const WCHAR* file, const WCHAR* folder) {
  static WCHAR filePath[LONG_PATH];
  static WCHAR folderPath[LONG_PATH];
  const DWORD fileLength = LongFullPath(file, filePath);
  DWORD folderLength = LongFullPath(folder, folderPath);
  if (fileLength == 0 || folderLength == 0 || folderLength + 1 >= LONG_PATH) return 0;
  if (folderPath[folderLength - 1] != L'\\') {
    folderPath[folderLength++] = L'\\';
    folderPath[folderLength] = 0;
  }
  return fileLength > folderLength &&
         CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, filePath, (int)folderLength, folderPath,
                        (int)folderLength) == CSTR_EQUAL;
}

/* The command line's arguments after the program's name, as written. */
static const WCHAR* ArgumentsOf(const WCHAR* commandLine) {
  int quoted = 0;
  for (; *commandLine != 0; ++commandLine) {
    if (*commandLine == L'"') quoted = !quoted;
    if (!quoted && (*commandLine == L' ' || *commandLine == L'\t')) break;
  }
  return commandLine;
}

static STARTUPINFOW InheritedHandles(void) {
  STARTUPINFOW startup;
  ZeroMemory(&startup, sizeof startup);
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  return startup;
}

/* Starts a copy of this program in a fresh folder below the temporary folder with the same
 * arguments; nonzero when it runs (this one then ends at once). */
static int HandOver(const WCHAR* self) {
  static WCHAR temp[MAX_PATH + 1];
  static WCHAR room[MAX_PATH + 16];
  static WCHAR copy[MAX_PATH + 32];
  const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
  if (length == 0 || length > MAX_PATH) return 0;
  int made = 0;
  for (unsigned attempt = 0; attempt < 100 && !made; ++attempt) {
    wsprintfW(room, L"%stsr%08lx", temp, (unsigned long)(GetTickCount() * 2654435761u + attempt * 40503u));
    made = CreateDirectoryW(room, NULL);
  }
  if (!made) return 0;
  wsprintfW(copy, L"%s\\Resume.exe", room);
  if (!CopyFileW(self, copy, TRUE)) {
    RemoveDirectoryW(room);
    return 0;
  }
  const WCHAR* arguments = ArgumentsOf(GetCommandLineW());
  WCHAR* commandLine = (WCHAR*)HeapAlloc(GetProcessHeap(), 0, (SIZE_T)(lstrlenW(copy) + lstrlenW(arguments) + 3) * sizeof(WCHAR));
  if (commandLine == NULL) return 0;
  wsprintfW(commandLine, L"\"%s\"", copy);
  lstrcatW(commandLine, arguments);
  WCHAR* from = (WCHAR*)HeapAlloc(GetProcessHeap(), 0, (SIZE_T)(lstrlenW(self) + 16) * sizeof(WCHAR));
  if (from == NULL) {
    HeapFree(GetProcessHeap(), 0, commandLine);
    return 0;
  }
  wsprintfW(from, L"%lu|", (unsigned long)GetCurrentProcessId());
  lstrcatW(from, self);
  SetEnvironmentVariableW(kHandoverVariable, from);
  HeapFree(GetProcessHeap(), 0, from);
  STARTUPINFOW startup = InheritedHandles();
  PROCESS_INFORMATION process;
  /* Started in the temporary folder: a current folder inside the resumed one would keep it too. */
  const BOOL started = CreateProcessW(copy, commandLine, NULL, NULL, TRUE, 0, NULL, temp, &startup, &process);
  SetEnvironmentVariableW(kHandoverVariable, NULL);
  HeapFree(GetProcessHeap(), 0, commandLine);
  if (!started) {
    DeleteFileW(copy);
    RemoveDirectoryW(room);
    return 0;
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return 1;
}

/* In the copy: waits until the original has ended and its file is free, so that the engine can
 * remove the folder it lay in. */
static void AwaitOriginal(const WCHAR* from) {
  DWORD pid = 0;
  for (; *from >= L'0' && *from <= L'9'; ++from) pid = pid * 10 + (DWORD)(*from - L'0');
  const WCHAR* original = *from == L'|' && from[1] != 0 ? from + 1 : NULL;
  const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
  if (process != NULL) {
    WaitForSingleObject(process, ORIGINAL_WAIT_MS);
    CloseHandle(process);
  }
  if (original == NULL) return;
  /* The system unmaps an ended program's file lazily. */
  for (int attempt = 0; attempt < UNMAP_ATTEMPTS; ++attempt) {
    const HANDLE file = CreateFileW(original, DELETE, 0, NULL, OPEN_EXISTING, 0, NULL);
    if (file != INVALID_HANDLE_VALUE) {
      CloseHandle(file);
      return;
    }
    if (GetLastError() != ERROR_SHARING_VIOLATION && GetLastError() != ERROR_ACCESS_DENIED) return;
    Sleep(UNMAP_PAUSE_MS);
  }
}

int wmain(int argc, WCHAR** argv) {
  const WCHAR* engine = NULL;
  const WCHAR* folder = NULL;
  const WCHAR* digest = L""; /* the digest switch as given */
  const WCHAR* texts[2] = {NULL, NULL};
  int textCount = 0;
  for (int i = 1; i < argc; ++i) {
    if (IsSwitch(argv[i], kResumeSwitch)) {
      folder = SwitchFolder(argv[i]);
    } else if (IsSwitch(argv[i], kDigestSwitch)) {
      digest = argv[i];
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
    Report(L"usage: Resume.exe ENGINE /resume:FOLDER [MESSAGE [TITLE]] [/statedigest:DIGEST]");
    return EXIT_USAGE;
  }
  static WCHAR self[LONG_PATH];
  static WCHAR from[LONG_PATH + 16];
  const DWORD selfLength = GetModuleFileNameW(NULL, self, LONG_PATH);
  const DWORD fromLength = GetEnvironmentVariableW(kHandoverVariable, from, LONG_PATH + 16);
  const int copy = fromLength != 0 && fromLength < LONG_PATH + 16;
  if (copy) {
    SetEnvironmentVariableW(kHandoverVariable, NULL);
    AwaitOriginal(from);
  } else if (selfLength != 0 && selfLength < LONG_PATH && LiesIn(self, folder) && HandOver(self)) {
    return 0;
  }
  if (texts[0] != NULL && texts[0][0] != 0) {
    MessageBoxW(NULL, texts[0], texts[1] != NULL ? texts[1] : L"", MB_OK | MB_ICONINFORMATION | MB_SETFOREGROUND);
  }

  const int length = lstrlenW(engine) + lstrlenW(folder) + lstrlenW(digest) + 16;
  WCHAR* commandLine = (WCHAR*)HeapAlloc(GetProcessHeap(), 0, (SIZE_T)length * sizeof(WCHAR));
  if (commandLine == NULL) return EXIT_NO_ENGINE;
  lstrcpyW(commandLine, L"\"");
  lstrcatW(commandLine, engine);
  lstrcatW(commandLine, L"\" /resume:\"");
  lstrcatW(commandLine, folder);
  lstrcatW(commandLine, L"\"");
  if (digest[0] != 0) {
    lstrcatW(commandLine, L" ");
    lstrcatW(commandLine, digest);
  }
  STARTUPINFOW startup = InheritedHandles();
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
  if (copy && selfLength != 0 && selfLength < LONG_PATH) {
    /* The copy and its folder go at the next restart, where the system allows it. */
    MoveFileExW(self, NULL, MOVEFILE_DELAY_UNTIL_REBOOT);
    WCHAR* separator = self + selfLength;
    while (separator > self && *separator != L'\\') --separator;
    *separator = 0;
    if (separator > self) MoveFileExW(self, NULL, MOVEFILE_DELAY_UNTIL_REBOOT);
  }
  return (int)exitCode;
}

/* setup.exe as the Windows build ships it: a small loader that carries the engine as a raw deflate
 * stream in its resource "ENGINE" (a package's cabinet must start within the setup program's first
 * bytes, and deflated the engine takes about half its room).
 *
 * The loader runs the engine from a clean room: a fresh folder with a random name below the
 * temporary folder, which only the user running it may open (an elevated loader uses the system's
 * temporary folder and lets only the administrators and the system in), holding the engine and
 * nothing else. Nobody else can place a library beside the engine there, and the loader itself
 * loads libraries from the system folder only. The engine runs with the loader's command line,
 * standard handles and environment, plus the variable that names the setup program (the file its
 * package is appended to); the loader waits for it, removes the folder and ends with the engine's
 * exit code. */
#include <stdlib.h>
#include <windows.h>

#include "support/RawInflate.h"

/* Printed when the carried engine cannot run; the package builder knows a setup program without a
 * package by this text (packages/PackageLimits.h, kLoaderMark). */
static const char kLoaderMark[] = "tessaly-setup: the engine this setup program carries";
/* The variable that names the setup program for the engine (platform/Path.h). */
static const WCHAR kSetupProgramVariable[] = L"TESSALY_SETUP_PROGRAM";
static const WCHAR kEngineResource[] = L"ENGINE";
static const WCHAR kEngineName[] = L"tessaly-setup-engine.exe";

/* The engine's own exit code for a failed run. */
#define EXIT_FAILED 255
/* An engine above this size is a broken build, not a program to run. */
#define LARGEST_ENGINE (64u << 20)
#define LONG_PATH 32768
/* How long the engine's file may stay locked after it ended (the system unmaps it lazily). */
#define REMOVAL_ATTEMPTS 100
#define REMOVAL_PAUSE_MS 50

/* LOAD_LIBRARY_SEARCH_SYSTEM32, for systems that have SetDefaultDllDirectories. */
#define SEARCH_SYSTEM32_ONLY 0x00000800

typedef BOOL(WINAPI* SetDefaultDllDirectoriesCall)(DWORD);
typedef BOOL(WINAPI* SetDllDirectoryCall)(LPCWSTR);
typedef BOOLEAN(WINAPI* GenerateRandomCall)(PVOID, ULONG);

static void Report(const char* what) {
  const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  char line[256];
  const int length = wsprintfA(line, "%s %s\r\n", kLoaderMark, what);
  DWORD written;
  if (error != NULL && error != INVALID_HANDLE_VALUE && WriteFile(error, line, (DWORD)length, &written, NULL)) {
    return;
  }
  /* Started without a console (from the shell): a box is all the user can see. */
  MessageBoxA(NULL, line, "Setup", MB_OK | MB_ICONERROR);
}

/* Libraries come from the system folder alone: never from the current folder or the folder of a
 * downloaded setup program, where anyone may have put one. */
static void RestrictLibrarySearch(void) {
  const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  SetDefaultDllDirectoriesCall setDefault =
      (SetDefaultDllDirectoriesCall)(void (*)(void))GetProcAddress(kernel, "SetDefaultDllDirectories");
  if (setDefault != NULL) setDefault(SEARCH_SYSTEM32_ONLY);
  SetDllDirectoryCall setDirectory = (SetDllDirectoryCall)(void (*)(void))GetProcAddress(kernel, "SetDllDirectoryW");
  if (setDirectory != NULL) setDirectory(L"");
}

static HMODULE LoadSystemLibrary(const WCHAR* name) {
  WCHAR path[MAX_PATH + 32];
  const UINT length = GetSystemDirectoryW(path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return NULL;
  lstrcatW(path, L"\\");
  lstrcatW(path, name);
  return LoadLibraryW(path);
}

static int RandomBytes(unsigned char* bytes, ULONG count) {
  const HMODULE advapi = LoadSystemLibrary(L"advapi32.dll");
  /* RtlGenRandom, exported by this name since Windows XP. */
  GenerateRandomCall generate =
      advapi != NULL ? (GenerateRandomCall)(void (*)(void))GetProcAddress(advapi, "SystemFunction036") : NULL;
  return generate != NULL && generate(bytes, count);
}

/* Whether the process runs with an administrator's full rights (an elevated token, or a system
 * without elevation where the user is an administrator). */
static int IsElevated(void) {
  HANDLE token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return 0;
  /* TokenElevation (20) is known from Windows Vista on; before, nothing is elevated. */
  DWORD elevation = 0, size = 0;
  const int elevated = GetTokenInformation(token, (TOKEN_INFORMATION_CLASS)20, &elevation, sizeof elevation, &size) &&
                       elevation != 0;
  CloseHandle(token);
  return elevated;
}

/* A security descriptor whose list allows `first` and `second` full access to the folder and all
 * it holds, and nobody else anything; the list is not inherited from the folder above. */
struct RoomSecurity {
  SECURITY_DESCRIPTOR descriptor;
  unsigned char list[512];
  unsigned char tokenUser[256];
  SECURITY_ATTRIBUTES attributes;
};

static int AllowOnly(struct RoomSecurity* security, PSID first, PSID second) {
  ACL* list = (ACL*)security->list;
  const DWORD inherit = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;
  if (!InitializeAcl(list, sizeof security->list, ACL_REVISION) ||
      !AddAccessAllowedAceEx(list, ACL_REVISION, inherit, GENERIC_ALL, first) ||
      !AddAccessAllowedAceEx(list, ACL_REVISION, inherit, GENERIC_ALL, second) ||
      !InitializeSecurityDescriptor(&security->descriptor, SECURITY_DESCRIPTOR_REVISION) ||
      !SetSecurityDescriptorDacl(&security->descriptor, TRUE, list, FALSE) ||
      !SetSecurityDescriptorControl(&security->descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED)) {
    return 0;
  }
  security->attributes.nLength = sizeof security->attributes;
  security->attributes.lpSecurityDescriptor = &security->descriptor;
  security->attributes.bInheritHandle = FALSE;
  return 1;
}

static int PrepareRoomSecurity(struct RoomSecurity* security, int elevated) {
  SID_IDENTIFIER_AUTHORITY nt = {SECURITY_NT_AUTHORITY};
  PSID system = NULL, administrators = NULL;
  int ok = AllocateAndInitializeSid(&nt, 1, SECURITY_LOCAL_SYSTEM_RID, 0, 0, 0, 0, 0, 0, 0, &system);
  if (ok && elevated) {
    ok = AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0,
                                  &administrators) &&
         AllowOnly(security, administrators, system);
  } else if (ok) {
    HANDLE token;
    DWORD size = 0;
    ok = OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token);
    if (ok) {
      ok = GetTokenInformation(token, TokenUser, security->tokenUser, sizeof security->tokenUser, &size);
      CloseHandle(token);
    }
    ok = ok && AllowOnly(security, ((TOKEN_USER*)security->tokenUser)->User.Sid, system);
  }
  /* The list holds copies of the identities. */
  if (system != NULL) FreeSid(system);
  if (administrators != NULL) FreeSid(administrators);
  return ok;
}

/* The folder below which the room is made, with a trailing backslash. */
static int RoomBase(WCHAR* base, int elevated) {
  if (elevated) {
    const UINT length = GetWindowsDirectoryW(base, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return 0;
    if (base[length - 1] != L'\\') lstrcatW(base, L"\\");
    lstrcatW(base, L"Temp\\");
    return 1;
  }
  const DWORD length = GetTempPathW(MAX_PATH + 1, base);
  return length != 0 && length <= MAX_PATH;
}

/* Makes the room: `room` receives its path, without a trailing backslash. */
static int MakeRoom(WCHAR* room) {
  const int elevated = IsElevated();
  struct RoomSecurity security;
  WCHAR base[MAX_PATH + 16];
  if (!PrepareRoomSecurity(&security, elevated) || !RoomBase(base, elevated)) return 0;
  CreateDirectoryW(base, NULL); /* a system's temporary folder may not exist yet */
  for (int attempt = 0; attempt < 16; ++attempt) {
    unsigned char random[8];
    if (!RandomBytes(random, sizeof random)) return 0;
    WCHAR name[24] = L"tsl";
    static const WCHAR kDigits[] = L"0123456789abcdef";
    for (int i = 0; i < 8; ++i) {
      name[3 + 2 * i] = kDigits[random[i] >> 4];
      name[4 + 2 * i] = kDigits[random[i] & 15];
    }
    name[19] = 0;
    lstrcpyW(room, base);
    lstrcatW(room, name);
    /* A new folder only: an existing one may belong to someone else. */
    if (CreateDirectoryW(room, &security.attributes)) return 1;
    if (GetLastError() != ERROR_ALREADY_EXISTS) return 0;
  }
  return 0;
}

static int WriteEngine(const WCHAR* path, const unsigned char* bytes, size_t size) {
  const HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, NULL, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, NULL);
  if (file == INVALID_HANDLE_VALUE) return 0;
  DWORD written = 0;
  const BOOL ok = WriteFile(file, bytes, (DWORD)size, &written, NULL) && written == size;
  return CloseHandle(file) && ok;
}

static void RemoveRoom(const WCHAR* room, const WCHAR* engine) {
  for (int attempt = 0; attempt < REMOVAL_ATTEMPTS; ++attempt) {
    if (DeleteFileW(engine) || GetLastError() == ERROR_FILE_NOT_FOUND) break;
    Sleep(REMOVAL_PAUSE_MS);
  }
  if (!RemoveDirectoryW(room)) {
    /* Still locked: at least the next restart clears it (where the rights allow). */
    MoveFileExW(engine, NULL, MOVEFILE_DELAY_UNTIL_REBOOT);
    MoveFileExW(room, NULL, MOVEFILE_DELAY_UNTIL_REBOOT);
  }
}

static unsigned char* InflateEngine(size_t* size) {
  const HRSRC resource = FindResourceW(NULL, kEngineResource, (LPCWSTR)RT_RCDATA);
  const HGLOBAL loaded = resource != NULL ? LoadResource(NULL, resource) : NULL;
  const unsigned char* deflated = loaded != NULL ? (const unsigned char*)LockResource(loaded) : NULL;
  if (deflated == NULL) return NULL;
  return tessaly_inflate_raw(deflated, SizeofResource(NULL, resource), LARGEST_ENGINE, size);
}

static DWORD RunEngine(const WCHAR* engine) {
  /* The engine is a console program. Started from a console, it shares that console and the
   * standard handles it gives; started from the shell, where the loader has none, the engine's
   * console gets no window: the user sees the installer's windows, not an empty terminal. */
  const DWORD creation = AttachConsole(ATTACH_PARENT_PROCESS) ? 0 : CREATE_NO_WINDOW;
  STARTUPINFOW startup;
  GetStartupInfoW(&startup);
  startup.cb = sizeof startup;
  startup.lpReserved = NULL;
  startup.dwFlags |= STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  /* CreateProcessW may write into the command line it is given. */
  const WCHAR* line = GetCommandLineW();
  const int length = lstrlenW(line);
  WCHAR* commandLine = (WCHAR*)HeapAlloc(GetProcessHeap(), 0, ((SIZE_T)length + 1) * sizeof(WCHAR));
  if (commandLine == NULL) return EXIT_FAILED;
  lstrcpyW(commandLine, line);
  PROCESS_INFORMATION process;
  DWORD exitCode = EXIT_FAILED;
  if (CreateProcessW(engine, commandLine, NULL, NULL, TRUE, creation, NULL, NULL, &startup, &process)) {
    CloseHandle(process.hThread);
    WaitForSingleObject(process.hProcess, INFINITE);
    if (!GetExitCodeProcess(process.hProcess, &exitCode)) exitCode = EXIT_FAILED;
    CloseHandle(process.hProcess);
  } else {
    Report("cannot start");
  }
  HeapFree(GetProcessHeap(), 0, commandLine);
  return exitCode;
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR arguments, int show) {
  (void)instance;
  (void)previous;
  (void)arguments;
  (void)show;
  SetErrorMode(SEM_FAILCRITICALERRORS);
  RestrictLibrarySearch();

  static WCHAR self[LONG_PATH];
  const DWORD selfLength = GetModuleFileNameW(NULL, self, LONG_PATH);
  if (selfLength == 0 || selfLength >= LONG_PATH || !SetEnvironmentVariableW(kSetupProgramVariable, self)) {
    Report("cannot find its own file");
    return EXIT_FAILED;
  }
  size_t size = 0;
  unsigned char* image = InflateEngine(&size);
  if (image == NULL) {
    Report("is damaged");
    return EXIT_FAILED;
  }
  WCHAR room[MAX_PATH + 32];
  WCHAR engine[MAX_PATH + 64];
  if (!MakeRoom(room)) {
    Report("cannot make its folder");
    return EXIT_FAILED;
  }
  lstrcpyW(engine, room);
  lstrcatW(engine, L"\\");
  lstrcatW(engine, kEngineName);
  DWORD exitCode = EXIT_FAILED;
  if (WriteEngine(engine, image, size)) {
    exitCode = RunEngine(engine);
  } else {
    Report("cannot write the engine");
  }
  free(image);
  RemoveRoom(room, engine);
  return (int)exitCode;
}

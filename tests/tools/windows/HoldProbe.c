/* A program of an installation that holds the run where it stands: it creates the file its first
 * argument names and waits until the file its second argument names exists (a minute at most, so
 * that a test that never lets go cannot hold it for ever). When that file is there already, it ends
 * at once. */
#include <windows.h>

static int Exists(const char* path) { return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; }

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  if (Exists(argv[2])) return 0;
  const HANDLE held = CreateFileA(argv[1], GENERIC_WRITE, FILE_SHARE_READ, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
  if (held != INVALID_HANDLE_VALUE) {
    DWORD written;
    WriteFile(held, "held\r\n", 6, &written, NULL);
    CloseHandle(held);
  }
  for (int waited = 0; waited < 600 && !Exists(argv[2]); ++waited) Sleep(100);
  return 0;
}

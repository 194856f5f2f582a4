/* The unpacker library's files on Windows: kernel32's ANSI calls, the paths being the engine's
 * code-page texts. */
#include "platform/UnpackFiles.h"

#include <windows.h>

/* Attribute bits the library sets: read-only, hidden, system, archive. */
#define ATTRIBUTES_KEPT 0x27

static HANDLE handle_of(unpack_host_file file) { return (HANDLE)file; }

unpack_host_file unpack_file_open_read(const char* path, int64_t* size) {
  /* Package 0 is the running setup program itself: others may read it too. */
  const HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, NULL,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
  if (file == INVALID_HANDLE_VALUE) return UNPACK_NO_FILE;
  DWORD high = 0;
  const DWORD low = GetFileSize(file, &high);
  if (GetFileType(file) != FILE_TYPE_DISK || (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR)) {
    CloseHandle(file);
    return UNPACK_NO_FILE;
  }
  *size = (int64_t)(((uint64_t)high << 32) | low);
  return (unpack_host_file)file;
}

int64_t unpack_file_read_at(unpack_host_file file, void* buffer, size_t count, int64_t offset) {
  size_t done = 0;
  while (done < count) {
    OVERLAPPED at;
    ZeroMemory(&at, sizeof at);
    const uint64_t position = (uint64_t)offset + done;
    at.Offset = (DWORD)position;
    at.OffsetHigh = (DWORD)(position >> 32);
    const size_t rest = count - done;
    const DWORD want = rest > 0x40000000u ? 0x40000000u : (DWORD)rest;
    DWORD got = 0;
    if (!ReadFile(handle_of(file), (unsigned char*)buffer + done, want, &got, &at)) {
      if (GetLastError() == ERROR_HANDLE_EOF) break;
      return -1;
    }
    if (got == 0) break;
    done += got;
  }
  return (int64_t)done;
}

unpack_host_file unpack_file_create(const char* path) {
  /* The path is a fresh temporary name beside the output: CREATE_NEW refuses whatever stands there
   * already, a link included, in the same call that makes the file. */
  const HANDLE file = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, NULL, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, NULL);
  return file == INVALID_HANDLE_VALUE ? UNPACK_NO_FILE : (unpack_host_file)file;
}

int unpack_file_write(unpack_host_file file, const void* data, size_t count) {
  size_t done = 0;
  while (done < count) {
    const size_t rest = count - done;
    const DWORD want = rest > 0x40000000u ? 0x40000000u : (DWORD)rest;
    DWORD put = 0;
    if (!WriteFile(handle_of(file), (const unsigned char*)data + done, want, &put, NULL) || put == 0) {
      return 0;
    }
    done += put;
  }
  return 1;
}

void unpack_file_close(unpack_host_file file) {
  if (file != UNPACK_NO_FILE) CloseHandle(handle_of(file));
}

void unpack_file_finish(unpack_host_file file, const char* path, uint32_t dosDateTime,
                        unsigned attributes) {
  FILETIME local, universal;
  if (DosDateTimeToFileTime((WORD)(dosDateTime >> 16), (WORD)dosDateTime, &local) &&
      LocalFileTimeToFileTime(&local, &universal)) {
    SetFileTime(handle_of(file), &universal, NULL, &universal);
  }
  CloseHandle(handle_of(file));
  attributes &= ATTRIBUTES_KEPT;
  /* A file just made carries the archive bit alone: setting that again would open it once more. */
  if (attributes != FILE_ATTRIBUTE_ARCHIVE) {
    SetFileAttributesA(path, attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL);
  }
}

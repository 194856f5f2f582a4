/* Drives the unpacker DLL as the engine does, through its three exports found by name:
 *   UnpackProbe DLL PACKAGE SCRAMBLED FOLDER
 * extracts every file of the package's cabinet below FOLDER (Windows paths) and prints one line per
 * file written: its name, size, attributes and the number of chunks announced for it. Exit status 0
 * when Enumerate succeeded. */
#include <stdio.h>
#include <string.h>
#include <windows.h>

#include "packages/unpack/UnpackContract.h"

static char gFolder[MAX_PATH];
static int gChunks;

/* Creates the folders of `path` above its file name. */
static void MakeFolders(char* path) {
  for (char* p = path + 3; *p; ++p) {
    if (*p != '\\') continue;
    *p = 0;
    CreateDirectoryA(path, NULL);
    *p = '\\';
  }
}

static int32_t TESSALY_CALL Notify(int32_t type, void* record) {
  if (type == TESSALY_UNPACK_COPY_FILE) {
    TessalyUnpackFile* file = record;
    snprintf(file->path, sizeof file->path, "%s\\%s", gFolder, (const char*)file->name);
    MakeFolders(file->path);
    gChunks = 0;
    return TESSALY_UNPACK_EXTRACT;
  }
  if (type == TESSALY_UNPACK_PROGRESS) {
    ++gChunks;
    return 0;
  }
  if (type == TESSALY_UNPACK_FILE_DONE) {
    const TessalyUnpackFile* file = record;
    printf("%s %ld %ld %d\n", (const char*)file->name, (long)file->size, (long)file->attributes, gChunks);
    return 0;
  }
  return TESSALY_UNPACK_STOP;
}

int main(int argc, char** argv) {
  if (argc != 5) {
    fprintf(stderr, "usage: UnpackProbe DLL PACKAGE SCRAMBLED FOLDER\n");
    return 2;
  }
  lstrcpynA(gFolder, argv[4], sizeof gFolder);
  const HMODULE library = LoadLibraryA(argv[1]);
  if (library == NULL) {
    fprintf(stderr, "cannot load %s\n", argv[1]);
    return 3;
  }
  TessalyUnpackOpenFunction open = (TessalyUnpackOpenFunction)(void (*)(void))GetProcAddress(library, "Open");
  TessalyUnpackEnumerateFunction enumerate =
      (TessalyUnpackEnumerateFunction)(void (*)(void))GetProcAddress(library, "Enumerate");
  TessalyUnpackCloseFunction close = (TessalyUnpackCloseFunction)(void (*)(void))GetProcAddress(library, "Close");
  if (open == NULL || enumerate == NULL || close == NULL) {
    fprintf(stderr, "the library lacks Open, Enumerate or Close\n");
    return 4;
  }
  open(argv[2], strcmp(argv[3], "1") == 0 ? -1 : 0);
  const int32_t ok = enumerate(Notify, NULL);
  close();
  FreeLibrary(library);
  if (!ok) fprintf(stderr, "Enumerate failed\n");
  return ok ? 0 : 1;
}

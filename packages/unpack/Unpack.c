/* The unpacker library's exports: the only symbols the shared object shows. */
#include "packages/unpack/UnpackInternal.h"

#define UNPACK_EXPORT TESSALY_EXPORT

UNPACK_EXPORT int32_t TESSALY_CALL Open(const char* path, int32_t scrambled) {
  return unpack_open(path, scrambled) ? 1 : 0;
}

UNPACK_EXPORT int32_t TESSALY_CALL Enumerate(TessalyUnpackNotify notify, TessalyUnpackDecrypt decrypt) {
  return unpack_enumerate(notify, decrypt);
}

UNPACK_EXPORT void TESSALY_CALL Close(void) { unpack_close(); }

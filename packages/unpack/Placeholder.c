/* A stand-in for the cabinet unpacker: a shared object with the unpacker's three exports that
 * decodes nothing. Open creates no decoder and Enumerate fails, so every package extraction fails
 * plainly until the real unpacker takes this library's place. */
#include <stdint.h>

#include "packages/unpack/UnpackContract.h"

#if defined(__GNUC__)
#define UNPACK_EXPORT __attribute__((visibility("default")))
#else
#define UNPACK_EXPORT
#endif

UNPACK_EXPORT int32_t TESSALY_CALL Open(const char* path, int32_t scrambled) {
  (void)path;
  (void)scrambled;
  return 0;
}

UNPACK_EXPORT int32_t TESSALY_CALL Enumerate(void* notify, void* decrypt) {
  (void)notify;
  (void)decrypt;
  return 0;
}

UNPACK_EXPORT void TESSALY_CALL Close(void) {}

/* A host module with the COM server exports, for the server registration tests. Each export
 * appends its name to the file named by TESSALY_TEST_SERVER_LOG and answers the number in
 * TESSALY_TEST_SERVER_RESULT (0 when unset). */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include "platform/Abi.h"

static int32_t Record(const char* name) {
  const char* log = getenv("TESSALY_TEST_SERVER_LOG");
  if (log != NULL) {
    FILE* file = fopen(log, "a");
    if (file != NULL) {
      fprintf(file, "%s\n", name);
      fclose(file);
    }
  }
  const char* result = getenv("TESSALY_TEST_SERVER_RESULT");
  return result != NULL ? (int32_t)strtol(result, NULL, 0) : 0;
}

__attribute__((visibility("default"))) int32_t TESSALY_CALL DllRegisterServer(void) {
  return Record("DllRegisterServer");
}

__attribute__((visibility("default"))) int32_t TESSALY_CALL DllUnregisterServer(void) {
  return Record("DllUnregisterServer");
}

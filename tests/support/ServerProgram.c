/* A program for the server registration tests: appends its first argument to the file named by
 * TESSALY_TEST_SERVER_LOG. */
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv) {
  const char* log = getenv("TESSALY_TEST_SERVER_LOG");
  if (log == NULL || argc < 2) return 1;
  FILE* file = fopen(log, "a");
  if (file == NULL) return 1;
  fprintf(file, "%s\n", argv[1]);
  return fclose(file) == 0 ? 0 : 1;
}

// A small host shared object that the module tests load under a Windows file name.
#include "platform/Abi.h"

extern "C" __attribute__((visibility("default"))) int32_t TESSALY_CALL Answer(int32_t question) {
  return question + 1;
}

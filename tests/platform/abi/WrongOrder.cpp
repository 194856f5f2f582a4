// Must not compile on any build: the fields are checked in the wrong order.
#include "platform/Abi.h"

struct Record {
  uint32_t first;
  tessaly_address_t second;
};

TESSALY_ABI_FIELD_AFTER(Record, second, first, 4);

// Must not compile on a 64-bit build: the compiler puts 4 bytes of padding before the address,
// where the plug-in records have none.
#include "platform/Abi.h"

struct Record {
  uint32_t first;
  tessaly_address_t second;
};

TESSALY_ABI_FIELD_NEXT(Record, first, second, 4, 4);

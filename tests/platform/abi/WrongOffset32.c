/* Must not compile for 32-bit x86: the field lies at 8, not 6. */
#include "platform/Abi.h"

typedef struct {
  uint32_t first;
  tessaly_address_t second;
} Record;

TESSALY_ABI_FIRST_FIELD(Record, first);
TESSALY_ABI_FIELD_AFTER(Record, first, second, 6);

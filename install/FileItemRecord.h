/* The record the file steps hand to plug-ins with EV_BEFOREPROCESSITEM, EV_PROCESSITEM and
 * EV_AFTERPROCESSITEM (param2 is its address). Item kinds in the high word of param1: files 0,
 * servers 4, fonts 5 (TESSALY_ITEM_* in tessaly/plugin.h).
 *
 * Plain C in the style of the public plug-in header, so that it can move there unchanged: the
 * fields keep their order, and on a 32-bit build their offsets are those plug-ins have always
 * read. */
#ifndef TESSALY_INSTALL_FILE_ITEM_RECORD_H
#define TESSALY_INSTALL_FILE_ITEM_RECORD_H

#include <stdint.h>

#include "platform/Abi.h"

#if defined(__cplusplus)
extern "C" {
#endif

/* The action field. */
#define TESSALY_FILE_ITEM_INSTALL 0
#define TESSALY_FILE_ITEM_REMOVE 1

typedef struct TessalyFileItem {
  tessaly_address_t fileName; /* const char*: the target path (the file's name in the package
                                 before its target is known) */
  int32_t size;               /* bytes */
  uint32_t dateTime;          /* DOS date in the high 16 bits, DOS time in the low 16 (local) */
  int32_t attributes;         /* FILE_ATTRIBUTE_* bits */
  int32_t action;             /* TESSALY_FILE_ITEM_INSTALL or TESSALY_FILE_ITEM_REMOVE */
} TessalyFileItem;

TESSALY_ABI_FIRST_FIELD(TessalyFileItem, fileName);
TESSALY_ABI_FIELD_AFTER(TessalyFileItem, fileName, size, 4);
TESSALY_ABI_FIELD_AFTER(TessalyFileItem, size, dateTime, 8);
TESSALY_ABI_FIELD_AFTER(TessalyFileItem, dateTime, attributes, 12);
TESSALY_ABI_FIELD_AFTER(TessalyFileItem, attributes, action, 16);
TESSALY_ABI_SIZE(TessalyFileItem, 20);

#if defined(__cplusplus)
}
#endif

#endif /* TESSALY_INSTALL_FILE_ITEM_RECORD_H */

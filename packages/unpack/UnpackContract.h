/* The binary contract of the unpacker library ("unpack.dll"): its three exports, the two callbacks
 * the engine hands to Enumerate, and the records of the notifications.
 *
 * The library walks a package's cabinet (and the following cabinets of its set) and reports every
 * file through the notify callback; the engine answers where each file goes. Records keep the
 * order of their fields; address fields are pointer-sized, and on a 32-bit build every offset is
 * the one the engine has always used (checked below). Strings are zero-terminated ANSI text.
 *
 * Paths in records and in Open are the library's own (host) paths: the engine's side maps its
 * Windows paths before it hands them over.
 *
 * Plain C, because the library is written in C. */
#ifndef TESSALY_PACKAGES_UNPACK_CONTRACT_H
#define TESSALY_PACKAGES_UNPACK_CONTRACT_H

#include <stdint.h>

#include "platform/Abi.h"

#if defined(__cplusplus)
extern "C" {
#endif

/* Notification types. */
#define TESSALY_UNPACK_COPY_FILE 1    /* a file is about to be extracted: the engine fills `path` */
#define TESSALY_UNPACK_FILE_DONE 2    /* the file is written, closed, its time and attributes set */
#define TESSALY_UNPACK_PROGRESS 3     /* a chunk of the current file is about to be written */
#define TESSALY_UNPACK_NEED_CABINET 4 /* a cabinet cannot be opened, or the next of a set is needed */
/* Why the enumeration fails, told once before it returns (the answer is not looked at), with the
 * type 4 record naming the cabinet and its folder: */
#define TESSALY_UNPACK_CABINET_MISSING 5 /* nobody knew where it is, or it never could be read */
#define TESSALY_UNPACK_CABINET_DAMAGED 6 /* not a cabinet, its data end early or fail their checks */

/* The answers: 1 extracts (type 1, with a non-empty path), 0 skips (type 1), -1 stops the whole
 * enumeration (types 1 to 3; counts as success) or gives up on a cabinet (type 4). */
#define TESSALY_UNPACK_EXTRACT 1
#define TESSALY_UNPACK_SKIP 0
#define TESSALY_UNPACK_STOP (-1)

#define TESSALY_UNPACK_PATH_SIZE 260
/* The longest folder the library takes from a type 4 answer. */
#define TESSALY_UNPACK_MAX_FOLDER 256

/* Types 1 and 2: the same record, filled by the engine in type 1. */
typedef struct TessalyUnpackFile {
  tessaly_address_t name;    /* const char*: the file's path inside the cabinet (data\bin\app.exe) */
  int32_t size;              /* uncompressed size in bytes */
  uint32_t dateTime;         /* DOS date in the high 16 bits, DOS time in the low 16 (local time) */
  int32_t attributes;        /* the cabinet's attribute bits */
  char path[TESSALY_UNPACK_PATH_SIZE]; /* type 1: the output path (empty on entry); type 2: where
                                          the file was written */
} TessalyUnpackFile;

/* Type 3. */
typedef struct TessalyUnpackChunk {
  tessaly_address_t name; /* const char*: path inside the cabinet */
  tessaly_address_t path; /* const char*: output path */
  int32_t size;           /* the file's uncompressed size */
  int32_t chunk;          /* bytes in this write */
  int32_t written;        /* bytes written to this file so far, this chunk included */
  tessaly_address_t data; /* const void*: the bytes of this chunk */
} TessalyUnpackChunk;

/* Types 4, 5 and 6. */
typedef struct TessalyUnpackCabinet {
  tessaly_address_t name; /* const char*: the cabinet's file name */
  char folder[TESSALY_UNPACK_PATH_SIZE]; /* in: where it was expected, with a trailing separator;
                                            out: the folder to use */
} TessalyUnpackCabinet;

TESSALY_ABI_FIRST_FIELD(TessalyUnpackFile, name);
TESSALY_ABI_FIELD_AFTER(TessalyUnpackFile, name, size, 4);
TESSALY_ABI_FIELD_AFTER(TessalyUnpackFile, size, dateTime, 8);
TESSALY_ABI_FIELD_AFTER(TessalyUnpackFile, dateTime, attributes, 12);
TESSALY_ABI_FIELD_AFTER(TessalyUnpackFile, attributes, path, 16);
TESSALY_ABI_SIZE(TessalyUnpackFile, 276);

TESSALY_ABI_FIRST_FIELD(TessalyUnpackChunk, name);
TESSALY_ABI_FIELD_AFTER(TessalyUnpackChunk, name, path, 4);
TESSALY_ABI_FIELD_AFTER(TessalyUnpackChunk, path, size, 8);
TESSALY_ABI_FIELD_AFTER(TessalyUnpackChunk, size, chunk, 12);
TESSALY_ABI_FIELD_AFTER(TessalyUnpackChunk, chunk, written, 16);
TESSALY_ABI_FIELD_AFTER(TessalyUnpackChunk, written, data, 20);
TESSALY_ABI_SIZE(TessalyUnpackChunk, 24);

TESSALY_ABI_FIRST_FIELD(TessalyUnpackCabinet, name);
TESSALY_ABI_FIELD_AFTER(TessalyUnpackCabinet, name, folder, 4);
TESSALY_ABI_SIZE(TessalyUnpackCabinet, 264);

/* notify(type, record) and decrypt(buffer, count): the engine's callbacks. decrypt deciphers
 * `count` bytes in place. */
typedef int32_t(TESSALY_CALL* TessalyUnpackNotify)(int32_t type, void* record);
typedef void(TESSALY_CALL* TessalyUnpackDecrypt)(void* buffer, int32_t count);

/* The exports, by these names. Booleans are 32-bit: non-zero is true. */
typedef int32_t(TESSALY_CALL* TessalyUnpackOpenFunction)(const char* path, int32_t scrambled);
typedef int32_t(TESSALY_CALL* TessalyUnpackEnumerateFunction)(TessalyUnpackNotify notify,
                                                              TessalyUnpackDecrypt decrypt);
typedef void(TESSALY_CALL* TessalyUnpackCloseFunction)(void);

#if defined(__cplusplus)
}
#endif

#endif /* TESSALY_PACKAGES_UNPACK_CONTRACT_H */

/* The unpacker library's parts, shared between its files (and the tests and the fuzz target, which
 * link them without the shared object's exports).
 *
 *   UnpackLayer.c      the file layer under libmspack: the cabinet found behind a program image,
 *                      the scrambling undone, the data block payloads handed to the engine's
 *                      decrypt callback, output files with their progress notifications, times
 *                      and attributes
 *   UnpackEnumerate.c  the walk over a cabinet and the following cabinets of its set, with the
 *                      engine's notifications, the cabinet questions and the name checks
 *   Unpack.c           the exports Open, Enumerate and Close
 *
 * There is one decoder per loaded library, as the engine loads the library once per package. */
#ifndef TESSALY_PACKAGES_UNPACK_INTERNAL_H
#define TESSALY_PACKAGES_UNPACK_INTERNAL_H

#include <mspack.h>
#include <stddef.h>
#include <stdint.h>

#include "packages/unpack/UnpackContract.h"
#include "platform/UnpackFiles.h"

#if defined(__cplusplus)
extern "C" {
#endif

/* The scrambling byte: a scrambled package stores every cabinet byte XOR this. */
#define UNPACK_SCRAMBLE_BYTE 0xE7
/* The cabinet must begin within the package file's first bytes (the setup program's image before
 * it is limited accordingly). */
#define UNPACK_SIGNATURE_WINDOW 524272
/* How often a cabinet that exists but cannot be read is tried again after a cabinet question. */
#define UNPACK_MAX_CABINET_RETRIES 3

/* Why the last cabinet open of the layer failed. */
enum unpack_open_failure {
  UNPACK_OPEN_OK = 0,
  UNPACK_OPEN_UNREADABLE,   /* the file is missing or cannot be read */
  UNPACK_OPEN_NO_SIGNATURE, /* no cabinet begins in the file's first UNPACK_SIGNATURE_WINDOW bytes */
  UNPACK_OPEN_OUTPUT        /* an output file could not be created */
};

/* CFFILE folder indexes that continue a folder across cabinets. */
#define UNPACK_FILE_FROM_PREVIOUS 1 /* the file began in an earlier cabinet */
#define UNPACK_FILE_TO_NEXT 2       /* the file goes on in the next cabinet */

/* What the library reads of a cabinet's header itself. */
struct unpack_cabinet_info {
  unsigned folderCount;
  unsigned fileCount;
  unsigned dataReserve;       /* reserved bytes in every CFDATA header */
  uint32_t* folderStarts;     /* sorted offsets of the folders' first data blocks */
  unsigned char* fileFlags;   /* UNPACK_FILE_* per file, in cabinet order (when asked for) */
};

/* What a reader of the header is told, in the header's order (for listings). */
struct unpack_cabinet_visitor {
  void* context;
  /* `next`: the next cabinet's name, or NULL */
  void (*cabinet)(void* context, unsigned setIndex, int64_t offset, const char* next);
  void (*folder)(void* context, unsigned index, unsigned compression, unsigned blocks);
  /* `folder`: the CFFILE folder index, 0xFFFD to 0xFFFF for files continued across cabinets */
  void (*file)(void* context, const char* name, uint32_t size, unsigned folder);
};

/* The library's one decoder and the running enumeration. */
struct unpack_state {
  struct mspack_system system; /* what libmspack calls; first, so that libmspack's copies of it
                                  never need to find the rest */
  struct mscab_decompressor* decoder;
  char* packagePath;
  unsigned char scramble; /* UNPACK_SCRAMBLE_BYTE or 0 */
  TessalyUnpackNotify notify;
  TessalyUnpackDecrypt decrypt;
  enum unpack_open_failure openFailure;
  /* The file being extracted: its record for the progress notifications. */
  TessalyUnpackFile* current;
  int32_t written;
  int stopped;      /* the engine answered -1 to a progress notification */
  int writeFailed;  /* an output write failed */
  unpack_host_file pendingOutput; /* the output file libmspack closed, kept open for its time and
                                     attributes */
  const char* readingCabinet; /* the cabinet file libmspack read from last, while the walk keeps
                                 its path */
  int cabinetReported; /* the enumeration has told the engine which cabinet failed */
};

extern struct unpack_state unpack_state;

/* UnpackLayer.c */
void unpack_layer_init(struct mspack_system* system);
/* Stand-ins for the helpers of libmspack's stdio layer, which the library does not link. */
extern struct mspack_system* mspack_default_system;
int mspack_valid_system(struct mspack_system* system);
int mspack_sys_filelen(struct mspack_system* system, struct mspack_file* file, off_t* length);
/* Reads the header of the cabinet at `path` through the layer: its folders, and with `withFiles`
 * each file's continuation flags, telling `visitor` (when given) what it reads. 0 on success; on
 * failure why (an MSPACK_ERR_* value), and the layer's open failure in unpack_state. */
int unpack_cabinet_info_read(const char* path, struct unpack_cabinet_info* info, int withFiles,
                             const struct unpack_cabinet_visitor* visitor);
/* The same for a listing of a package's cabinet by a tool: `scrambled` as for Open. */
int unpack_cabinet_describe(const char* path, int scrambled, const struct unpack_cabinet_visitor* visitor);
void unpack_cabinet_info_free(struct unpack_cabinet_info* info);
/* Creates (or truncates) an output file as libmspack's open does. */
struct mspack_file* unpack_output_open(const char* path);
/* Sets the DOS time (local time) and the attributes (read-only, hidden, system, archive) on the
 * output file libmspack has closed, and closes it; a non-zero `keep` keeps the time and attributes
 * as they are (the extraction failed). */
void unpack_output_finish(const TessalyUnpackFile* record, int keep);

/* UnpackEnumerate.c */
/* Whether a file name from a cabinet stays inside the folder it is joined to: no absolute name,
 * drive, leading separator, ".." component or empty name. */
int unpack_entry_name_is_safe(const char* name);
/* Whether a cabinet name from a header names a file in the same folder. */
int unpack_cabinet_name_is_safe(const char* name);
int32_t unpack_open(const char* path, int32_t scrambled);
int32_t unpack_enumerate(TessalyUnpackNotify notify, TessalyUnpackDecrypt decrypt);
void unpack_close(void);

#if defined(__cplusplus)
}
#endif

#endif /* TESSALY_PACKAGES_UNPACK_INTERNAL_H */

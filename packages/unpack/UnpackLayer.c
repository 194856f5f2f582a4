/* The file layer under libmspack.
 *
 * Cabinet files are read through a small buffer, with every byte XORed back when the package is
 * scrambled. Position 0 of a cabinet handle is the cabinet's first byte, found by its signature in
 * the file's first UNPACK_SIGNATURE_WINDOW bytes, so libmspack never sees the program image before
 * it. The data block payloads are recognised by the way libmspack reads a folder: it seeks to the
 * folder's first block, then reads each 8-byte block header and the block's payload in one call of
 * exactly the header's size, one block after the other. Those payload reads, and no other bytes,
 * go to the engine's decrypt callback, in the order they are read. */
#include <stdlib.h>
#include <string.h>

#include "packages/unpack/UnpackInternal.h"
#include "platform/UnpackFiles.h"

#define LAYER_BUFFER_SIZE 32768
#define CABINET_HEADER_SIZE 36
#define CABINET_FLAG_PREVIOUS 0x0001
#define CABINET_FLAG_NEXT 0x0002
#define CABINET_FLAG_RESERVE 0x0004
#define CABINET_MAX_STRING 256
#define DATA_HEADER_SIZE 8
#define FOLDER_ENTRY_SIZE 8
#define FILE_ENTRY_SIZE 16

/* Attribute bits the library sets: read-only, hidden, system, archive. */
#define ATTRIBUTES_KEPT 0x27

enum { HANDLE_CABINET, HANDLE_OUTPUT };

struct unpack_file {
  unpack_host_file file;
  int kind;
  /* cabinets */
  off_t base; /* file offset of the cabinet's first byte */
  off_t size; /* bytes from there to the end of the file */
  off_t pos;  /* relative to `base` */
  unsigned char* buffer; /* unscrambled bytes from `bufferStart` */
  off_t bufferStart;
  size_t bufferLength;
  struct unpack_cabinet_info info;
  off_t headerAt;   /* where a data block header is expected, -1 for nowhere */
  int headerInChain; /* it follows a payload just read, so it needs no check against the folders */
  off_t payloadAt;  /* where the payload of the header just read begins, -1 for nowhere */
  unsigned payloadLength;
  const char* path; /* the name libmspack opened it by (kept by the walk until the cabinet closes) */
};

static unsigned read16(const unsigned char* p) { return (unsigned)p[0] | ((unsigned)p[1] << 8); }

static uint32_t read32(const unsigned char* p) {
  return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

static void unscramble(unsigned char* bytes, size_t count) {
  const unsigned char key = unpack_state.scramble;
  if (key == 0) return;
  uint64_t wide = key * (uint64_t)0x0101010101010101u;
  size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    uint64_t word;
    memcpy(&word, bytes + i, 8);
    word ^= wide;
    memcpy(bytes + i, &word, 8);
  }
  for (; i < count; ++i) bytes[i] ^= key;
}

/* Up to `count` unscrambled cabinet bytes at `pos`: the count read (short at the end) or -1. What
 * the buffer holds is taken from it; a large rest goes straight to the caller, a small one through
 * the buffer, so that every byte of a folder is read from the file once. */
static int64_t fetch(struct unpack_file* f, off_t pos, void* out, size_t count) {
  if (pos < 0) return -1;
  size_t done = 0;
  if (pos >= f->bufferStart && pos < f->bufferStart + (off_t)f->bufferLength) {
    done = (size_t)(f->bufferStart + (off_t)f->bufferLength - pos);
    if (done > count) done = count;
    memcpy(out, f->buffer + (pos - f->bufferStart), done);
  }
  if (done == count) return (int64_t)done;
  unsigned char* rest = (unsigned char*)out + done;
  const off_t restPos = pos + (off_t)done;
  const size_t restCount = count - done;
  if (restCount > LAYER_BUFFER_SIZE / 2) {
    const int64_t got = unpack_file_read_at(f->file, rest, restCount, f->base + restPos);
    if (got < 0) return -1;
    unscramble(rest, (size_t)got);
    return (int64_t)done + got;
  }
  const int64_t got = unpack_file_read_at(f->file, f->buffer, LAYER_BUFFER_SIZE, f->base + restPos);
  if (got < 0) return -1;
  unscramble(f->buffer, (size_t)got);
  f->bufferStart = restPos;
  f->bufferLength = (size_t)got;
  const size_t taken = restCount < (size_t)got ? restCount : (size_t)got;
  memcpy(rest, f->buffer, taken);
  return (int64_t)(done + taken);
}

/* The first place of `pattern` in `bytes`, or NULL. */
static const unsigned char* find_bytes(const unsigned char* bytes, size_t size, const unsigned char* pattern,
                                       size_t length) {
  if (length == 0 || size < length) return NULL;
  const unsigned char* last = bytes + (size - length);
  for (const unsigned char* at = bytes; at <= last; ++at) {
    at = memchr(at, pattern[0], (size_t)(last - at) + 1);
    if (at == NULL) return NULL;
    if (memcmp(at, pattern, length) == 0) return at;
  }
  return NULL;
}

/* The file offset of the first cabinet signature, "MSCF" and four zero bytes as stored, within the
 * file's first UNPACK_SIGNATURE_WINDOW bytes; -1 when there is none, -2 when the file cannot be
 * read. */
static off_t find_signature(unpack_host_file file, unsigned char* buffer) {
  static const unsigned char kSignature[8] = {'M', 'S', 'C', 'F', 0, 0, 0, 0};
  unsigned char stored[8];
  for (int i = 0; i < 8; ++i) stored[i] = kSignature[i] ^ unpack_state.scramble;
  off_t start = 0; /* file offset of buffer[0] */
  size_t kept = 0;
  while (start + (off_t)kept < UNPACK_SIGNATURE_WINDOW) {
    size_t want = LAYER_BUFFER_SIZE - kept;
    if (start + (off_t)(kept + want) > UNPACK_SIGNATURE_WINDOW) want = UNPACK_SIGNATURE_WINDOW - (size_t)start - kept;
    const int64_t got = unpack_file_read_at(file, buffer + kept, want, start + (off_t)kept);
    if (got < 0) return -2;
    const size_t have = kept + (size_t)got;
    const unsigned char* hit = find_bytes(buffer, have, stored, sizeof stored);
    if (hit != NULL) return start + (hit - buffer);
    if ((size_t)got < want) return -1;
    /* A signature may straddle two reads: the last seven bytes go round again. */
    kept = sizeof stored - 1;
    memmove(buffer, buffer + have - kept, kept);
    start += (off_t)(have - kept);
  }
  return -1;
}

static int compare_offsets(const void* a, const void* b) {
  const uint32_t x = *(const uint32_t*)a, y = *(const uint32_t*)b;
  return x < y ? -1 : x > y;
}

/* Moves `*pos` past a zero-terminated string of at most CABINET_MAX_STRING bytes, which `text`
 * (when given) receives. */
static int read_string(struct unpack_file* f, off_t* pos, char* text) {
  char bytes[CABINET_MAX_STRING];
  const int64_t got = fetch(f, *pos, bytes, sizeof bytes);
  if (got < 0) return MSPACK_ERR_READ;
  const char* end = memchr(bytes, 0, (size_t)got);
  if (end == NULL) return MSPACK_ERR_DATAFORMAT;
  if (text != NULL) memcpy(text, bytes, (size_t)(end - bytes) + 1);
  *pos += (end - bytes) + 1;
  return MSPACK_ERR_OK;
}

static int read_entry(struct unpack_file* f, off_t pos, unsigned char* entry, size_t size) {
  const int64_t got = fetch(f, pos, entry, size);
  if (got < 0) return MSPACK_ERR_READ;
  return (size_t)got == size ? MSPACK_ERR_OK : MSPACK_ERR_DATAFORMAT;
}

static int file_flags(unsigned folderIndex) {
  switch (folderIndex) {
    case 0xFFFD: return UNPACK_FILE_FROM_PREVIOUS;
    case 0xFFFE: return UNPACK_FILE_TO_NEXT;
    case 0xFFFF: return UNPACK_FILE_FROM_PREVIOUS | UNPACK_FILE_TO_NEXT;
    default: return 0;
  }
}

static int parse_cabinet(struct unpack_file* f, struct unpack_cabinet_info* info, int withFiles,
                         const struct unpack_cabinet_visitor* visitor) {
  unsigned char header[CABINET_HEADER_SIZE];
  int error = read_entry(f, 0, header, sizeof header);
  if (error) return error;
  info->folderCount = read16(header + 26);
  info->fileCount = read16(header + 28);
  const unsigned flags = read16(header + 30);
  if (info->folderCount == 0 || info->fileCount == 0) return MSPACK_ERR_DATAFORMAT;
  off_t pos = CABINET_HEADER_SIZE;
  unsigned folderReserve = 0;
  if (flags & CABINET_FLAG_RESERVE) {
    unsigned char sizes[4];
    if ((error = read_entry(f, pos, sizes, sizeof sizes))) return error;
    folderReserve = sizes[2];
    info->dataReserve = sizes[3];
    pos += (off_t)sizeof sizes + read16(sizes);
  }
  char text[CABINET_MAX_STRING];
  if (flags & CABINET_FLAG_PREVIOUS) {
    for (int i = 0; i < 2; ++i) {
      if ((error = read_string(f, &pos, NULL))) return error;
    }
  }
  if (flags & CABINET_FLAG_NEXT) {
    if ((error = read_string(f, &pos, text)) || (error = read_string(f, &pos, NULL))) return error;
  }
  if (visitor != NULL) {
    visitor->cabinet(visitor->context, read16(header + 34), f->base, (flags & CABINET_FLAG_NEXT) ? text : NULL);
  }
  info->folderStarts = malloc(info->folderCount * sizeof *info->folderStarts);
  if (info->folderStarts == NULL) return MSPACK_ERR_NOMEMORY;
  for (unsigned i = 0; i < info->folderCount; ++i) {
    unsigned char entry[FOLDER_ENTRY_SIZE];
    if ((error = read_entry(f, pos, entry, sizeof entry))) return error;
    info->folderStarts[i] = read32(entry);
    if (visitor != NULL) visitor->folder(visitor->context, i, read16(entry + 6), read16(entry + 4));
    pos += FOLDER_ENTRY_SIZE + (off_t)folderReserve;
  }
  qsort(info->folderStarts, info->folderCount, sizeof *info->folderStarts, compare_offsets);
  if (!withFiles) return MSPACK_ERR_OK;
  info->fileFlags = malloc(info->fileCount);
  if (info->fileFlags == NULL) return MSPACK_ERR_NOMEMORY;
  for (unsigned i = 0; i < info->fileCount; ++i) {
    unsigned char entry[FILE_ENTRY_SIZE];
    if ((error = read_entry(f, pos, entry, sizeof entry))) return error;
    const unsigned folder = read16(entry + 8);
    info->fileFlags[i] = (unsigned char)file_flags(folder);
    pos += FILE_ENTRY_SIZE;
    if ((error = read_string(f, &pos, visitor != NULL ? text : NULL))) return error;
    if (visitor != NULL) visitor->file(visitor->context, text, read32(entry), folder);
  }
  return MSPACK_ERR_OK;
}

void unpack_cabinet_info_free(struct unpack_cabinet_info* info) {
  free(info->folderStarts);
  free(info->fileFlags);
  memset(info, 0, sizeof *info);
}

static void free_handle(struct unpack_file* f) {
  if (f == NULL) return;
  unpack_file_close(f->file);
  free(f->buffer);
  unpack_cabinet_info_free(&f->info);
  free(f);
}

/* Opens a cabinet file and finds the cabinet in it; NULL with unpack_state.openFailure set. */
static struct unpack_file* open_cabinet(const char* path) {
  struct unpack_file* f = calloc(1, sizeof *f);
  if (f == NULL) return NULL;
  f->kind = HANDLE_CABINET;
  f->headerAt = f->payloadAt = -1;
  int64_t fileSize = 0;
  f->file = unpack_file_open_read(path, &fileSize);
  f->buffer = malloc(LAYER_BUFFER_SIZE);
  if (f->file == UNPACK_NO_FILE || f->buffer == NULL) {
    unpack_state.openFailure = UNPACK_OPEN_UNREADABLE;
    free_handle(f);
    return NULL;
  }
  f->base = find_signature(f->file, f->buffer);
  if (f->base < 0) {
    unpack_state.openFailure = f->base == -1 ? UNPACK_OPEN_NO_SIGNATURE : UNPACK_OPEN_UNREADABLE;
    free_handle(f);
    return NULL;
  }
  f->size = (off_t)fileSize - f->base;
  f->bufferLength = 0; /* the search left other bytes in the buffer */
  return f;
}

int unpack_cabinet_info_read(const char* path, struct unpack_cabinet_info* info, int withFiles,
                             const struct unpack_cabinet_visitor* visitor) {
  memset(info, 0, sizeof *info);
  struct unpack_file* f = open_cabinet(path);
  if (f == NULL) return MSPACK_ERR_OPEN;
  const int error = parse_cabinet(f, info, withFiles, visitor);
  free_handle(f);
  if (error) unpack_cabinet_info_free(info);
  return error;
}

static int is_folder_start(const struct unpack_file* f, off_t pos) {
  const struct unpack_cabinet_info* info = &f->info;
  if (info->folderStarts == NULL || pos < 0 || pos > (off_t)UINT32_MAX) return 0;
  const uint32_t key = (uint32_t)pos;
  return bsearch(&key, info->folderStarts, info->folderCount, sizeof key, compare_offsets) != NULL;
}

/* Follows libmspack through a folder's blocks and deciphers the payloads it reads. */
static void track_read(struct unpack_file* f, off_t pos, unsigned char* bytes, int requested, int64_t got) {
  if (f->payloadAt >= 0 && pos == f->payloadAt && (unsigned)requested == f->payloadLength &&
      got == requested) {
    if (got > 0 && unpack_state.decrypt != NULL) unpack_state.decrypt(bytes, (int32_t)got);
    f->payloadAt = -1;
    f->headerAt = pos + got;
    f->headerInChain = 1;
    return;
  }
  f->payloadAt = -1;
  if (requested == DATA_HEADER_SIZE && got == DATA_HEADER_SIZE && pos == f->headerAt &&
      (f->headerInChain || is_folder_start(f, pos))) {
    f->payloadAt = pos + DATA_HEADER_SIZE + (off_t)f->info.dataReserve;
    f->payloadLength = read16(bytes + 4);
  }
  f->headerAt = -1;
}

static struct mspack_file* layer_open(struct mspack_system* self, const char* filename, int mode) {
  (void)self;
  if (mode == MSPACK_SYS_OPEN_WRITE) return unpack_output_open(filename);
  if (mode != MSPACK_SYS_OPEN_READ) return NULL;
  struct unpack_file* f = open_cabinet(filename);
  if (f == NULL) return NULL;
  /* Without the folders no payload is recognised; libmspack's own reading of the header then
   * reports what is wrong with it. */
  if (parse_cabinet(f, &f->info, 0, NULL) != MSPACK_ERR_OK) unpack_cabinet_info_free(&f->info);
  f->path = filename;
  return (struct mspack_file*)f;
}

static void layer_close(struct mspack_file* file) {
  struct unpack_file* f = (struct unpack_file*)file;
  if (f == NULL) return;
  if (f->kind == HANDLE_OUTPUT) {
    /* Kept open until the enumeration has set its time and attributes. */
    unpack_state.pendingOutput = f->file;
    f->file = UNPACK_NO_FILE;
  }
  free_handle(f);
}

static int layer_read(struct mspack_file* file, void* buffer, int bytes) {
  struct unpack_file* f = (struct unpack_file*)file;
  if (f == NULL || f->kind != HANDLE_CABINET || bytes < 0) return -1;
  const off_t pos = f->pos;
  /* A block that fails, by its checksum or by ending early, belongs to the cabinet read last. */
  unpack_state.readingCabinet = f->path;
  const int64_t got = fetch(f, pos, buffer, (size_t)bytes);
  if (got < 0) return -1;
  track_read(f, pos, buffer, bytes, got);
  f->pos += got;
  return (int)got;
}

static int layer_write(struct mspack_file* file, void* buffer, int bytes) {
  struct unpack_file* f = (struct unpack_file*)file;
  if (f == NULL || f->kind != HANDLE_OUTPUT || bytes < 0) return -1;
  TessalyUnpackFile* current = unpack_state.current;
  if (current != NULL) {
    unpack_state.written += bytes;
    TessalyUnpackChunk chunk;
    chunk.name = current->name;
    chunk.path = (tessaly_address_t)current->path;
    chunk.size = current->size;
    chunk.chunk = bytes;
    chunk.written = unpack_state.written;
    chunk.data = (tessaly_address_t)buffer;
    if (unpack_state.notify(TESSALY_UNPACK_PROGRESS, &chunk) == TESSALY_UNPACK_STOP) {
      unpack_state.stopped = 1;
      return -1;
    }
  }
  if (!unpack_file_write(f->file, buffer, (size_t)bytes)) {
    unpack_state.writeFailed = 1;
    return -1;
  }
  return bytes;
}

static int layer_seek(struct mspack_file* file, off_t offset, int mode) {
  struct unpack_file* f = (struct unpack_file*)file;
  if (f == NULL || f->kind != HANDLE_CABINET) return -1;
  off_t target;
  switch (mode) {
    case MSPACK_SYS_SEEK_START: target = offset; break;
    case MSPACK_SYS_SEEK_CUR: target = f->pos + offset; break;
    case MSPACK_SYS_SEEK_END: target = f->size + offset; break;
    default: return -1;
  }
  if (target < 0) return -1;
  f->pos = target;
  /* A folder's data begin after a seek to its first block; skipping a block's reserve moves on
   * from its header to its payload. */
  if (mode == MSPACK_SYS_SEEK_START) {
    f->headerAt = target;
    f->headerInChain = 0;
    f->payloadAt = -1;
  }
  return 0;
}

static off_t layer_tell(struct mspack_file* file) {
  const struct unpack_file* f = (const struct unpack_file*)file;
  return f != NULL ? f->pos : -1;
}

static void layer_message(struct mspack_file* file, const char* format, ...) {
  (void)file;
  (void)format;
}

static void* layer_alloc(struct mspack_system* self, size_t bytes) {
  (void)self;
  return malloc(bytes);
}

static void layer_free(void* pointer) { free(pointer); }

static void layer_copy(void* source, void* destination, size_t bytes) { memcpy(destination, source, bytes); }

void unpack_layer_init(struct mspack_system* system) {
  system->open = layer_open;
  system->close = layer_close;
  system->read = layer_read;
  system->write = layer_write;
  system->seek = layer_seek;
  system->tell = layer_tell;
  system->message = layer_message;
  system->alloc = layer_alloc;
  system->free = layer_free;
  system->copy = layer_copy;
  system->null_ptr = NULL;
}

struct mspack_file* unpack_output_open(const char* path) {
  struct unpack_file* f = calloc(1, sizeof *f);
  if (f == NULL) return NULL;
  f->kind = HANDLE_OUTPUT;
  f->file = unpack_file_create(path);
  if (f->file == UNPACK_NO_FILE) {
    unpack_state.openFailure = UNPACK_OPEN_OUTPUT;
    free(f);
    return NULL;
  }
  return (struct mspack_file*)f;
}

void unpack_output_finish(const TessalyUnpackFile* record, int keep) {
  const unpack_host_file file = unpack_state.pendingOutput;
  if (file == UNPACK_NO_FILE) return;
  unpack_state.pendingOutput = UNPACK_NO_FILE;
  if (keep) {
    unpack_file_close(file);
  } else {
    unpack_file_finish(file, record->path, record->dateTime, (unsigned)record->attributes & ATTRIBUTES_KEPT);
  }
}

/* libmspack's own file layer over stdio (its system.o) is never used, and it cannot go into a
 * shared object as Debian builds it: the few helpers the decoders take from it are here. */
struct mspack_system* mspack_default_system = NULL;

int mspack_sys_selftest_internal(int offsetSize) {
  return offsetSize == (int)sizeof(off_t) ? MSPACK_ERR_OK : MSPACK_ERR_SEEK;
}

int mspack_valid_system(struct mspack_system* system) {
  return system != NULL && system->open != NULL && system->close != NULL && system->read != NULL &&
         system->write != NULL && system->seek != NULL && system->tell != NULL && system->message != NULL &&
         system->alloc != NULL && system->free != NULL && system->copy != NULL && system->null_ptr == NULL;
}

int mspack_sys_filelen(struct mspack_system* system, struct mspack_file* file, off_t* length) {
  (void)system;
  const struct unpack_file* f = (const struct unpack_file*)file;
  if (f == NULL || f->kind != HANDLE_CABINET || length == NULL) return MSPACK_ERR_OPEN;
  *length = f->size;
  return MSPACK_ERR_OK;
}

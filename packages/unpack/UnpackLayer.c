/* The file layer under libmspack.
 *
 * Cabinet files are read through a small buffer, with every byte XORed back when the package is
 * scrambled. Position 0 of a cabinet handle is the cabinet's first byte, found by its signature in
 * the file's first UNPACK_SIGNATURE_WINDOW bytes, so libmspack never sees the program image before
 * it. The data block payloads are recognised by the way libmspack reads a folder: it seeks to the
 * folder's first block, then reads each 8-byte block header and the block's payload in one call of
 * exactly the header's size, one block after the other. Those payload reads, and no other bytes,
 * go to the engine's decrypt callback, in the order they are read. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include "packages/unpack/UnpackInternal.h"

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
#define ATTRIBUTE_READ_ONLY 0x01
#define ATTRIBUTE_HIDDEN 0x02
#define ATTRIBUTE_SYSTEM 0x04
#define ATTRIBUTE_ARCHIVE 0x20
#define ATTRIBUTES_KEPT 0x27
/* Where the host keeps hidden, system and archive, in the text form "0x%x" (as Wine does). */
#define DOS_ATTRIBUTE_NAME "user.DOSATTRIB"

enum { HANDLE_CABINET, HANDLE_OUTPUT };

struct unpack_file {
  int fd;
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
};

static unsigned read16(const unsigned char* p) { return (unsigned)p[0] | ((unsigned)p[1] << 8); }

static uint32_t read32(const unsigned char* p) {
  return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

static ssize_t read_at(int fd, void* buffer, size_t count, off_t offset) {
  size_t done = 0;
  while (done < count) {
    const ssize_t got = pread(fd, (unsigned char*)buffer + done, count - done, offset + (off_t)done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
    if (got == 0) break;
    done += (size_t)got;
  }
  return (ssize_t)done;
}

static int write_all(int fd, const void* data, size_t count) {
  size_t done = 0;
  while (done < count) {
    const ssize_t put = write(fd, (const unsigned char*)data + done, count - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return 0;
    done += (size_t)put;
  }
  return 1;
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
static ssize_t fetch(struct unpack_file* f, off_t pos, void* out, size_t count) {
  if (pos < 0) return -1;
  size_t done = 0;
  if (pos >= f->bufferStart && pos < f->bufferStart + (off_t)f->bufferLength) {
    done = (size_t)(f->bufferStart + (off_t)f->bufferLength - pos);
    if (done > count) done = count;
    memcpy(out, f->buffer + (pos - f->bufferStart), done);
  }
  if (done == count) return (ssize_t)done;
  unsigned char* rest = (unsigned char*)out + done;
  const off_t restPos = pos + (off_t)done;
  const size_t restCount = count - done;
  if (restCount > LAYER_BUFFER_SIZE / 2) {
    const ssize_t got = read_at(f->fd, rest, restCount, f->base + restPos);
    if (got < 0) return -1;
    unscramble(rest, (size_t)got);
    return (ssize_t)done + got;
  }
  const ssize_t got = read_at(f->fd, f->buffer, LAYER_BUFFER_SIZE, f->base + restPos);
  if (got < 0) return -1;
  unscramble(f->buffer, (size_t)got);
  f->bufferStart = restPos;
  f->bufferLength = (size_t)got;
  const size_t taken = restCount < (size_t)got ? restCount : (size_t)got;
  memcpy(rest, f->buffer, taken);
  return (ssize_t)(done + taken);
}

/* The file offset of the first cabinet signature, "MSCF" and four zero bytes as stored, within the
 * file's first UNPACK_SIGNATURE_WINDOW bytes; -1 when there is none, -2 when the file cannot be
 * read. */
static off_t find_signature(int fd, unsigned char* buffer) {
  static const unsigned char kSignature[8] = {'M', 'S', 'C', 'F', 0, 0, 0, 0};
  unsigned char stored[8];
  for (int i = 0; i < 8; ++i) stored[i] = kSignature[i] ^ unpack_state.scramble;
  off_t start = 0; /* file offset of buffer[0] */
  size_t kept = 0;
  while (start + (off_t)kept < UNPACK_SIGNATURE_WINDOW) {
    size_t want = LAYER_BUFFER_SIZE - kept;
    if (start + (off_t)(kept + want) > UNPACK_SIGNATURE_WINDOW) want = UNPACK_SIGNATURE_WINDOW - (size_t)start - kept;
    const ssize_t got = read_at(fd, buffer + kept, want, start + (off_t)kept);
    if (got < 0) return -2;
    const size_t have = kept + (size_t)got;
    const unsigned char* hit = memmem(buffer, have, stored, sizeof stored);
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
  const ssize_t got = fetch(f, *pos, bytes, sizeof bytes);
  if (got < 0) return MSPACK_ERR_READ;
  const char* end = memchr(bytes, 0, (size_t)got);
  if (end == NULL) return MSPACK_ERR_DATAFORMAT;
  if (text != NULL) memcpy(text, bytes, (size_t)(end - bytes) + 1);
  *pos += (end - bytes) + 1;
  return MSPACK_ERR_OK;
}

static int read_entry(struct unpack_file* f, off_t pos, unsigned char* entry, size_t size) {
  const ssize_t got = fetch(f, pos, entry, size);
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
  if (f->fd >= 0) close(f->fd);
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
  f->fd = open(path, O_RDONLY | O_CLOEXEC);
  f->buffer = malloc(LAYER_BUFFER_SIZE);
  struct stat info;
  if (f->fd < 0 || f->buffer == NULL || fstat(f->fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    unpack_state.openFailure = UNPACK_OPEN_UNREADABLE;
    free_handle(f);
    return NULL;
  }
  f->base = find_signature(f->fd, f->buffer);
  if (f->base < 0) {
    unpack_state.openFailure = f->base == -1 ? UNPACK_OPEN_NO_SIGNATURE : UNPACK_OPEN_UNREADABLE;
    free_handle(f);
    return NULL;
  }
  f->size = info.st_size - f->base;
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
static void track_read(struct unpack_file* f, off_t pos, unsigned char* bytes, int requested, ssize_t got) {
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
  return (struct mspack_file*)f;
}

static void layer_close(struct mspack_file* file) {
  struct unpack_file* f = (struct unpack_file*)file;
  if (f == NULL) return;
  if (f->kind == HANDLE_OUTPUT) {
    /* Kept open until the enumeration has set its time and attributes. */
    unpack_state.pendingOutput = f->fd;
    f->fd = -1;
  }
  free_handle(f);
}

static int layer_read(struct mspack_file* file, void* buffer, int bytes) {
  struct unpack_file* f = (struct unpack_file*)file;
  if (f == NULL || f->kind != HANDLE_CABINET || bytes < 0) return -1;
  const off_t pos = f->pos;
  const ssize_t got = fetch(f, pos, buffer, (size_t)bytes);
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
  if (!write_all(f->fd, buffer, (size_t)bytes)) {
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
  /* A symbolic link in the file's place is refused rather than written through: its target may lie
   * outside the folder the file belongs to. */
  f->fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (f->fd < 0) {
    unpack_state.openFailure = UNPACK_OPEN_OUTPUT;
    free(f);
    return NULL;
  }
  return (struct mspack_file*)f;
}

/* The moment of a DOS date and time in local time; 0 for an impossible one. */
static int convert_dos_moment(uint32_t dosDateTime, struct timespec* moment) {
  static const unsigned char kDaysInMonth[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const unsigned date = dosDateTime >> 16, clock = dosDateTime & 0xFFFF;
  struct tm fields;
  memset(&fields, 0, sizeof fields);
  fields.tm_year = (int)(date >> 9) + 80;
  fields.tm_mon = (int)((date >> 5) & 15) - 1;
  fields.tm_mday = (int)(date & 31);
  fields.tm_hour = (int)(clock >> 11);
  fields.tm_min = (int)((clock >> 5) & 63);
  fields.tm_sec = (int)(clock & 31) * 2;
  fields.tm_isdst = -1;
  const int year = fields.tm_year + 1900;
  const int leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (fields.tm_mon < 0 || fields.tm_mon > 11 || fields.tm_mday < 1 ||
      fields.tm_mday > kDaysInMonth[fields.tm_mon] || (fields.tm_mon == 1 && fields.tm_mday == 29 && !leap) ||
      fields.tm_hour > 23 || fields.tm_min > 59 || fields.tm_sec > 59) {
    return 0;
  }
  const time_t seconds = mktime(&fields);
  if (seconds == (time_t)-1) return 0;
  moment->tv_sec = seconds;
  moment->tv_nsec = 0;
  return 1;
}

/* The same, the last answer kept while TZ names the same zone: the files of a cabinet share few
 * times, and each conversion makes the C library check the time zone file. */
static int dos_moment(uint32_t dosDateTime, struct timespec* moment) {
  static int valid = 0, answer = 0, zoneSet = 0;
  static uint32_t lastDosDateTime = 0;
  static char zone[256];
  static struct timespec lastMoment;
  const char* currentZone = getenv("TZ");
  const int currentSet = currentZone != NULL;
  const int zoneFits = !currentSet || strlen(currentZone) < sizeof zone;
  if (!valid || !zoneFits || lastDosDateTime != dosDateTime || zoneSet != currentSet ||
      (currentSet && strcmp(zone, currentZone) != 0)) {
    answer = convert_dos_moment(dosDateTime, &lastMoment);
    lastDosDateTime = dosDateTime;
    zoneSet = currentSet;
    valid = zoneFits;
    if (currentSet && zoneFits) strcpy(zone, currentZone);
  }
  *moment = lastMoment;
  return answer;
}

static const char* base_name(const char* path) {
  const char* slash = strrchr(path, UNPACK_SEPARATOR);
  return slash != NULL ? slash + 1 : path;
}

/* Hidden, system and archive as the host keeps them; a file reports archive, and a name beginning
 * with a dot reports hidden, when nothing is stored. */
static void set_stored_attributes(int fd, const char* path, unsigned attributes) {
  const unsigned stored = attributes & (ATTRIBUTE_HIDDEN | ATTRIBUTE_SYSTEM | ATTRIBUTE_ARCHIVE);
  const char* name = base_name(path);
  const int dotName = name[0] == '.' && name[1] != 0 && strcmp(name, "..") != 0;
  if (stored == (ATTRIBUTE_ARCHIVE | (dotName ? ATTRIBUTE_HIDDEN : 0u))) {
    fremovexattr(fd, DOS_ATTRIBUTE_NAME);
    return;
  }
  static const char kDigits[] = "0123456789abcdef";
  char text[8] = {'0', 'x'};
  size_t length = 2;
  if (stored >= 16) text[length++] = kDigits[stored >> 4];
  text[length++] = kDigits[stored & 15];
  fsetxattr(fd, DOS_ATTRIBUTE_NAME, text, length, 0);
}

void unpack_output_finish(const TessalyUnpackFile* record, int keep) {
  const int fd = unpack_state.pendingOutput;
  if (fd < 0) return;
  unpack_state.pendingOutput = -1;
  if (!keep) {
    struct timespec times[2];
    if (dos_moment(record->dateTime, &times[0])) {
      times[1] = times[0];
      futimens(fd, times);
    }
    const unsigned attributes = (unsigned)record->attributes & ATTRIBUTES_KEPT;
    set_stored_attributes(fd, record->path, attributes);
    struct stat info;
    if ((attributes & ATTRIBUTE_READ_ONLY) && fstat(fd, &info) == 0) {
      fchmod(fd, info.st_mode & 07555);
    }
  }
  close(fd);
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

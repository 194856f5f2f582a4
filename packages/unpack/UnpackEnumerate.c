/* The walk over a package's cabinet and the following cabinets of its set.
 *
 * Cabinets are taken one at a time, each in its file order. A folder that continues into the next
 * cabinet is joined with it (libmspack needs every part of a folder before it decodes any file of
 * it) only when a file of that folder is to be extracted, so an engine that stops before the data
 * part never needs the cabinets that hold only data. Files continued from an earlier
 * cabinet were extracted with that cabinet and are passed over. */
#define _GNU_SOURCE
#include <stdlib.h>
#include <string.h>

#include "packages/unpack/UnpackInternal.h"

struct unpack_state unpack_state = {.pendingOutput = UNPACK_NO_FILE};

enum outcome {
  OUTCOME_DONE,       /* the cabinet is finished */
  OUTCOME_STOPPED,    /* the engine stopped the enumeration: success */
  OUTCOME_DAMAGED,    /* the cabinet is not a valid cabinet, or its data do not decode */
  OUTCOME_UNREADABLE, /* the cabinet file cannot be opened or read */
  OUTCOME_FAILED      /* anything else: the enumeration fails without a question */
};

/* Paths handed to libmspack stay valid until it closes the cabinets they name. */
struct kept_path {
  struct kept_path* next;
  char path[];
};

struct walk {
  char* folder; /* where the cabinets are, with its trailing separator (or empty) */
  struct kept_path* paths;
};

static int is_separator(char c) { return c == '\\' || c == '/'; }

/* A component made of dots (and blanks, which Windows drops at a name's end) that climbs. */
static int climbs(const char* start, const char* end) {
  int dots = 0;
  for (const char* p = start; p < end; ++p) {
    if (*p == '.') ++dots;
    else if (*p != ' ') return 0;
  }
  return dots >= 2;
}

int unpack_entry_name_is_safe(const char* name) {
  if (name == NULL || name[0] == 0 || is_separator(name[0]) || strchr(name, ':') != NULL) return 0;
  const char* start = name;
  for (const char* p = name;; ++p) {
    if (*p == 0 || is_separator(*p)) {
      if (climbs(start, p)) return 0;
      if (*p == 0) return 1;
      start = p + 1;
    }
  }
}

int unpack_cabinet_name_is_safe(const char* name) {
  return unpack_entry_name_is_safe(name) && strpbrk(name, "\\/") == NULL;
}

static char* join(const char* folder, const char* name) {
  const size_t folderLength = strlen(folder), nameLength = strlen(name);
  char* path = malloc(folderLength + nameLength + 1);
  if (path == NULL) return NULL;
  memcpy(path, folder, folderLength);
  memcpy(path + folderLength, name, nameLength + 1);
  return path;
}

static const char* keep_path(struct walk* walk, const char* name) {
  const size_t folderLength = strlen(walk->folder), nameLength = strlen(name);
  struct kept_path* kept = malloc(sizeof *kept + folderLength + nameLength + 1);
  if (kept == NULL) return NULL;
  memcpy(kept->path, walk->folder, folderLength);
  memcpy(kept->path + folderLength, name, nameLength + 1);
  kept->next = walk->paths;
  walk->paths = kept;
  return kept->path;
}

static void free_paths(struct walk* walk) {
  while (walk->paths != NULL) {
    struct kept_path* next = walk->paths->next;
    free(walk->paths);
    walk->paths = next;
  }
}

/* Asks the engine where the cabinet `name` is (notification type 4); 0 when it gives up. */
static int ask_for_cabinet(struct walk* walk, const char* name) {
  TessalyUnpackCabinet record;
  memset(&record, 0, sizeof record);
  const size_t length = strlen(walk->folder);
  if (length >= sizeof record.folder) return 0;
  memcpy(record.folder, walk->folder, length + 1);
  record.name = (tessaly_address_t)name;
  if (unpack_state.notify(TESSALY_UNPACK_NEED_CABINET, &record) == TESSALY_UNPACK_STOP) return 0;
  const size_t answer = strnlen(record.folder, sizeof record.folder);
  if (answer > TESSALY_UNPACK_MAX_FOLDER) return 0;
  char* folder = malloc(answer + 1);
  if (folder == NULL) return 0;
  memcpy(folder, record.folder, answer);
  folder[answer] = 0;
  free(walk->folder);
  walk->folder = folder;
  return 1;
}

/* Tells the engine, once per enumeration, which cabinet made it fail: `path` is the cabinet's file
 * as the walk named it (folder and name). */
static void report_cabinet(int type, const char* path) {
  if (unpack_state.cabinetReported || path == NULL) return;
  unpack_state.cabinetReported = 1;
  TessalyUnpackCabinet record;
  memset(&record, 0, sizeof record);
  const char* separator = strrchr(path, UNPACK_PATH_SEPARATOR);
  const size_t folderLength = separator != NULL ? (size_t)(separator - path) + 1 : 0;
  if (folderLength >= sizeof record.folder) return;
  memcpy(record.folder, path, folderLength);
  record.name = (tessaly_address_t)(path + folderLength);
  unpack_state.notify(type, &record);
}

static void report_walk_cabinet(int type, const struct walk* walk, const char* name) {
  char* path = join(walk->folder, name);
  report_cabinet(type, path);
  free(path);
}

static enum outcome outcome_of_error(int error) {
  if (unpack_state.openFailure == UNPACK_OPEN_UNREADABLE) return OUTCOME_UNREADABLE;
  if (unpack_state.openFailure == UNPACK_OPEN_NO_SIGNATURE) return OUTCOME_DAMAGED;
  switch (error) {
    case MSPACK_ERR_OPEN:
    case MSPACK_ERR_READ:
    case MSPACK_ERR_SEEK: return OUTCOME_UNREADABLE;
    case MSPACK_ERR_SIGNATURE:
    case MSPACK_ERR_DATAFORMAT:
    case MSPACK_ERR_CHECKSUM:
    case MSPACK_ERR_DECRUNCH: return OUTCOME_DAMAGED;
    default: return OUTCOME_FAILED;
  }
}

/* Opens the cabinet `name` of the walk's folder for libmspack, with its own reading of the file
 * table in `info`. */
static enum outcome open_cabinet(struct walk* walk, const char* name, struct mscabd_cabinet** cabinet,
                                 struct unpack_cabinet_info* info) {
  struct mscab_decompressor* decoder = unpack_state.decoder;
  const char* path = keep_path(walk, name);
  if (path == NULL) return OUTCOME_FAILED;
  unpack_state.openFailure = UNPACK_OPEN_OK;
  const int error = unpack_cabinet_info_read(path, info, 1, NULL);
  if (error) return outcome_of_error(error);
  *cabinet = decoder->open(decoder, path);
  if (*cabinet == NULL) {
    unpack_cabinet_info_free(info);
    return outcome_of_error(decoder->last_error(decoder));
  }
  unsigned count = 0;
  for (const struct mscabd_file* file = (*cabinet)->files; file != NULL; file = file->next) ++count;
  if (count != info->fileCount) {
    decoder->close(decoder, *cabinet);
    *cabinet = NULL;
    unpack_cabinet_info_free(info);
    return OUTCOME_DAMAGED;
  }
  return OUTCOME_DONE;
}

/* Whether the cabinet's last folder goes on in the next cabinet, and this cabinet holds nothing
 * else, so that the next one is needed to complete the folder joined so far. */
static int continues_alone(const struct unpack_cabinet_info* info) {
  if (info->folderCount != 1) return 0;
  for (unsigned i = 0; i < info->fileCount; ++i) {
    if (info->fileFlags[i] & UNPACK_FILE_TO_NEXT) return 1;
  }
  return 0;
}

/* Joins the cabinets that hold the rest of the last folder of the chain ending in `*last`. */
static enum outcome join_next_cabinets(struct walk* walk, struct mscabd_cabinet** last) {
  struct mscab_decompressor* decoder = unpack_state.decoder;
  for (;;) {
    if (!((*last)->flags & MSCAB_HDR_NEXTCAB)) return OUTCOME_DAMAGED;
    const char* name = (*last)->nextname;
    if (!unpack_cabinet_name_is_safe(name)) return OUTCOME_FAILED;
    struct mscabd_cabinet* next = NULL;
    struct unpack_cabinet_info info;
    for (int tries = 0;; ++tries) {
      const enum outcome opened = open_cabinet(walk, name, &next, &info);
      if (opened == OUTCOME_DONE) break;
      if (opened == OUTCOME_DAMAGED) report_walk_cabinet(TESSALY_UNPACK_CABINET_DAMAGED, walk, name);
      if (opened != OUTCOME_UNREADABLE) return opened;
      if (tries >= UNPACK_MAX_CABINET_RETRIES || !ask_for_cabinet(walk, name)) {
        report_walk_cabinet(TESSALY_UNPACK_CABINET_MISSING, walk, name);
        return OUTCOME_FAILED;
      }
    }
    /* Cabinets of a set count up; a set that names an earlier cabinet again would never end. */
    if (next->set_index <= (*last)->set_index || decoder->append(decoder, *last, next) != MSPACK_ERR_OK) {
      decoder->close(decoder, next);
      unpack_cabinet_info_free(&info);
      report_walk_cabinet(TESSALY_UNPACK_CABINET_DAMAGED, walk, name);
      return OUTCOME_DAMAGED;
    }
    *last = next;
    const int more = continues_alone(&info);
    unpack_cabinet_info_free(&info);
    if (!more) return OUTCOME_DONE;
  }
}

static uint32_t dos_date_time(const struct mscabd_file* file) {
  const uint32_t date = ((uint32_t)(file->date_y - 1980) << 9) | ((uint32_t)(unsigned char)file->date_m << 5) |
                        (unsigned char)file->date_d;
  const uint32_t time = ((uint32_t)(unsigned char)file->time_h << 11) |
                        ((uint32_t)(unsigned char)file->time_m << 5) | ((unsigned char)file->time_s >> 1);
  return (date << 16) | (time & 0xFFFF);
}

static enum outcome extract_file(struct mscabd_file* file, TessalyUnpackFile* record) {
  struct mscab_decompressor* decoder = unpack_state.decoder;
  unpack_state.current = record;
  unpack_state.written = 0;
  unpack_state.stopped = unpack_state.writeFailed = 0;
  unpack_state.openFailure = UNPACK_OPEN_OK;
  int error = MSPACK_ERR_OK;
  if (file->length == 0) {
    /* Created here: libmspack would go back to the folder's start for an empty file behind it. */
    struct mspack_file* output = unpack_output_open(record->path);
    if (output != NULL) unpack_state.system.close(output);
    else error = MSPACK_ERR_OPEN;
  } else {
    error = decoder->extract(decoder, file, record->path);
  }
  /* A file is whole only with every byte the cabinet declares for it. */
  if (error == MSPACK_ERR_OK && (uint32_t)unpack_state.written != file->length) error = MSPACK_ERR_DATAFORMAT;
  unpack_output_finish(record, error != MSPACK_ERR_OK);
  unpack_state.current = NULL;
  if (error == MSPACK_ERR_OK) return OUTCOME_DONE;
  if (unpack_state.stopped) return OUTCOME_STOPPED;
  /* Asking for the cabinet again cannot mend an output that cannot be written. */
  if (unpack_state.writeFailed || unpack_state.openFailure == UNPACK_OPEN_OUTPUT) return OUTCOME_FAILED;
  /* The cabinet was open and its header read: data that cannot be read now end early, which is
   * damage. Walking the cabinet again would meet the files this walk has written. */
  report_cabinet(TESSALY_UNPACK_CABINET_DAMAGED, unpack_state.readingCabinet);
  return OUTCOME_DAMAGED;
}

/* The cabinet's last folder when it goes on in the next cabinet, else NULL. */
static const struct mscabd_folder* continued_folder(const struct mscabd_cabinet* cabinet,
                                                    const struct unpack_cabinet_info* info) {
  int continues = 0;
  for (unsigned i = 0; i < info->fileCount; ++i) {
    if (info->fileFlags[i] & UNPACK_FILE_TO_NEXT) continues = 1;
  }
  const struct mscabd_folder* folder = cabinet->folders;
  if (!continues || folder == NULL) return NULL;
  while (folder->next != NULL) folder = folder->next;
  return folder;
}

static enum outcome extract_files(struct walk* walk, struct mscabd_cabinet* cabinet,
                                  const struct unpack_cabinet_info* info) {
  struct mscabd_cabinet* last = cabinet;
  /* The folder is joined before any of its files is decoded, not just before the first file that
   * goes on: libmspack reads ahead of what it writes, and a read that reaches the block split at
   * the cabinet's end before the next cabinet is joined leaves the folder's decoder failed for
   * every later file. */
  const struct mscabd_folder* continued = continued_folder(cabinet, info);
  int joined = 0;
  unsigned index = 0;
  /* After a join the list goes on with the next cabinet's files: only this cabinet's are taken. */
  for (struct mscabd_file* file = cabinet->files; file != NULL && index < info->fileCount;
       file = file->next, ++index) {
    const int flags = info->fileFlags[index];
    if (flags & UNPACK_FILE_FROM_PREVIOUS) continue;
    TessalyUnpackFile record;
    memset(&record, 0, sizeof record);
    record.name = (tessaly_address_t)file->filename;
    record.size = (int32_t)file->length;
    record.dateTime = dos_date_time(file);
    record.attributes = file->attribs;
    const int32_t answer = unpack_state.notify(TESSALY_UNPACK_COPY_FILE, &record);
    if (answer == TESSALY_UNPACK_STOP) return OUTCOME_STOPPED;
    record.path[sizeof record.path - 1] = 0;
    if (answer != TESSALY_UNPACK_EXTRACT || record.path[0] == 0) continue;
    if (file->folder == continued && !joined) {
      const enum outcome result = join_next_cabinets(walk, &last);
      if (result != OUTCOME_DONE) return result;
      joined = 1;
    }
    const enum outcome result = extract_file(file, &record);
    if (result != OUTCOME_DONE) return result;
    if (unpack_state.notify(TESSALY_UNPACK_FILE_DONE, &record) == TESSALY_UNPACK_STOP) return OUTCOME_STOPPED;
  }
  return OUTCOME_DONE;
}

static int all_names_safe(const struct mscabd_cabinet* cabinet) {
  for (const struct mscabd_file* file = cabinet->files; file != NULL; file = file->next) {
    if (!unpack_entry_name_is_safe(file->filename)) return 0;
  }
  return 1;
}

/* Extracts one cabinet of the set; `next` receives the name of the next cabinet its header names,
 * and `index` its place in the set. */
static enum outcome extract_cabinet(struct walk* walk, const char* name, char** next, int* index) {
  struct mscab_decompressor* decoder = unpack_state.decoder;
  struct mscabd_cabinet* cabinet = NULL;
  struct unpack_cabinet_info info;
  enum outcome result = open_cabinet(walk, name, &cabinet, &info);
  if (result != OUTCOME_DONE) {
    if (result == OUTCOME_DAMAGED) report_walk_cabinet(TESSALY_UNPACK_CABINET_DAMAGED, walk, name);
    free_paths(walk);
    return result;
  }
  *index = cabinet->set_index;
  if ((cabinet->flags & MSCAB_HDR_NEXTCAB) && cabinet->nextname != NULL) {
    *next = join("", cabinet->nextname);
    if (*next == NULL) result = OUTCOME_FAILED;
  }
  /* A name that would leave the output folder refuses the whole cabinet before anything of it is
   * written. */
  if (result == OUTCOME_DONE && !all_names_safe(cabinet)) result = OUTCOME_FAILED;
  if (result == OUTCOME_DONE) result = extract_files(walk, cabinet, &info);
  if (result == OUTCOME_DAMAGED) report_walk_cabinet(TESSALY_UNPACK_CABINET_DAMAGED, walk, name);
  decoder->close(decoder, cabinet);
  unpack_cabinet_info_free(&info);
  free_paths(walk);
  return result;
}

static int enumerate(struct walk* walk, char* name) {
  int tries = 0;
  int previousIndex = -1;
  for (;;) {
    char* next = NULL;
    int index = 0;
    const enum outcome result = extract_cabinet(walk, name, &next, &index);
    if (result == OUTCOME_UNREADABLE) {
      free(next);
      if (tries++ >= UNPACK_MAX_CABINET_RETRIES || !ask_for_cabinet(walk, name)) {
        report_walk_cabinet(TESSALY_UNPACK_CABINET_MISSING, walk, name);
        free(name);
        return 0;
      }
      continue;
    }
    free(name);
    if (result == OUTCOME_DONE && next != NULL) {
      if (!unpack_cabinet_name_is_safe(next) || index <= previousIndex) {
        free(next);
        return 0;
      }
      previousIndex = index;
      name = next;
      tries = 0;
      continue;
    }
    free(next);
    return result == OUTCOME_DONE || result == OUTCOME_STOPPED;
  }
}

int32_t unpack_enumerate(TessalyUnpackNotify notify, TessalyUnpackDecrypt decrypt) {
  if (unpack_state.decoder == NULL || unpack_state.packagePath == NULL || notify == NULL) return 0;
  unpack_state.notify = notify;
  unpack_state.decrypt = decrypt;
  unpack_state.readingCabinet = NULL;
  unpack_state.cabinetReported = 0;
  const char* path = unpack_state.packagePath;
  const char* separator = strrchr(path, UNPACK_PATH_SEPARATOR);
  const size_t folderLength = separator != NULL ? (size_t)(separator - path) + 1 : 0;
  struct walk walk = {NULL, NULL};
  walk.folder = malloc(folderLength + 1);
  char* name = join("", path + folderLength);
  int32_t result = 0;
  if (walk.folder != NULL && name != NULL) {
    memcpy(walk.folder, path, folderLength);
    walk.folder[folderLength] = 0;
    result = enumerate(&walk, name);
  } else {
    free(name);
  }
  free(walk.folder);
  unpack_state.readingCabinet = NULL;
  unpack_state.notify = NULL;
  unpack_state.decrypt = NULL;
  return result;
}

int unpack_cabinet_describe(const char* path, int scrambled, const struct unpack_cabinet_visitor* visitor) {
  const unsigned char scramble = unpack_state.scramble;
  unpack_state.scramble = scrambled ? UNPACK_SCRAMBLE_BYTE : 0;
  struct unpack_cabinet_info info;
  const int error = unpack_cabinet_info_read(path, &info, 1, visitor);
  unpack_cabinet_info_free(&info);
  unpack_state.scramble = scramble;
  return error;
}

int32_t unpack_open(const char* path, int32_t scrambled) {
  unpack_close();
  int selftest;
  MSPACK_SYS_SELFTEST(selftest);
  if (selftest != MSPACK_ERR_OK || path == NULL) return 0;
  unpack_state.packagePath = join("", path);
  unpack_state.scramble = scrambled ? UNPACK_SCRAMBLE_BYTE : 0;
  unpack_layer_init(&unpack_state.system);
  unpack_state.decoder = mspack_create_cab_decompressor(&unpack_state.system);
  return unpack_state.decoder != NULL && unpack_state.packagePath != NULL;
}

void unpack_close(void) {
  if (unpack_state.decoder != NULL) mspack_destroy_cab_decompressor(unpack_state.decoder);
  unpack_state.decoder = NULL;
  free(unpack_state.packagePath);
  unpack_state.packagePath = NULL;
}

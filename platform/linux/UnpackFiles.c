/* The unpacker library's files on Linux: POSIX calls; hidden, system and archive kept where Wine
 * keeps them. */
#define _GNU_SOURCE
#include "platform/UnpackFiles.h"

#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

/* Attribute bits the library sets: read-only, hidden, system, archive. */
#define ATTRIBUTE_READ_ONLY 0x01
#define ATTRIBUTE_HIDDEN 0x02
#define ATTRIBUTE_SYSTEM 0x04
#define ATTRIBUTE_ARCHIVE 0x20
/* Where the host keeps hidden, system and archive, in the text form "0x%x" (as Wine does). */
#define DOS_ATTRIBUTE_NAME "user.DOSATTRIB"

unpack_host_file unpack_file_open_read(const char* path, int64_t* size) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return UNPACK_NO_FILE;
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return UNPACK_NO_FILE;
  }
  *size = (int64_t)info.st_size;
  return fd;
}

int64_t unpack_file_read_at(unpack_host_file file, void* buffer, size_t count, int64_t offset) {
  size_t done = 0;
  while (done < count) {
    const ssize_t got = pread((int)file, (unsigned char*)buffer + done, count - done, (off_t)offset + (off_t)done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
    if (got == 0) break;
    done += (size_t)got;
  }
  return (int64_t)done;
}

/* For tests that walk the points where a run can die: with TESSALY_FAULT="kill:N" the process
 * ends by SIGKILL in the middle of the N-th file it writes, after its first block. */
static long fault_files_left = -1; /* files to create before the doomed one; -1: not read yet */
static int fault_file = -1;

static void count_created_file(int fd) {
  if (fault_files_left == -1) {
    const char* plan = getenv("TESSALY_FAULT");
    char* end = NULL;
    fault_files_left = plan != NULL && strncmp(plan, "kill:", 5) == 0 ? strtol(plan + 5, &end, 10) : 0;
    if (end == NULL || *end != '\0' || fault_files_left < 0) fault_files_left = 0;
  }
  if (fault_files_left > 0 && --fault_files_left == 0) {
    fault_file = fd;
    fault_files_left = -2; /* spent */
  }
}

unpack_host_file unpack_file_create(const char* path) {
  const int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd >= 0) count_created_file(fd);
  return fd < 0 ? UNPACK_NO_FILE : fd;
}

int unpack_file_write(unpack_host_file file, const void* data, size_t count) {
  size_t done = 0;
  while (done < count) {
    const ssize_t put = write((int)file, (const unsigned char*)data + done, count - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return 0;
    done += (size_t)put;
  }
  if ((int)file == fault_file) {
    fprintf(stderr, "tessaly: injected fault kill:%s\n", getenv("TESSALY_FAULT") + 5);
    fflush(stderr);
    raise(SIGKILL);
  }
  return 1;
}

void unpack_file_close(unpack_host_file file) {
  if (file != UNPACK_NO_FILE) close((int)file);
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
  const char* slash = strrchr(path, UNPACK_PATH_SEPARATOR);
  return slash != NULL ? slash + 1 : path;
}

/* Hidden, system and archive as the host keeps them; a file reports archive, and a name beginning
 * with a dot reports hidden, when nothing is stored. The file is one the library has just made, so
 * nothing is stored yet. */
static void set_stored_attributes(int fd, const char* path, unsigned attributes) {
  const unsigned stored = attributes & (ATTRIBUTE_HIDDEN | ATTRIBUTE_SYSTEM | ATTRIBUTE_ARCHIVE);
  const char* name = base_name(path);
  const int dotName = name[0] == '.' && name[1] != 0 && strcmp(name, "..") != 0;
  if (stored == (ATTRIBUTE_ARCHIVE | (dotName ? ATTRIBUTE_HIDDEN : 0u))) return;
  static const char kDigits[] = "0123456789abcdef";
  char text[8] = {'0', 'x'};
  size_t length = 2;
  if (stored >= 16) text[length++] = kDigits[stored >> 4];
  text[length++] = kDigits[stored & 15];
  fsetxattr(fd, DOS_ATTRIBUTE_NAME, text, length, 0);
}

void unpack_file_finish(unpack_host_file file, const char* path, uint32_t dosDateTime,
                        unsigned attributes) {
  const int fd = (int)file;
  struct timespec times[2];
  if (dos_moment(dosDateTime, &times[0])) {
    times[1] = times[0];
    futimens(fd, times);
  }
  set_stored_attributes(fd, path, attributes);
  struct stat info;
  if ((attributes & ATTRIBUTE_READ_ONLY) && fstat(fd, &info) == 0) {
    fchmod(fd, info.st_mode & 07555);
  }
  close(fd);
}

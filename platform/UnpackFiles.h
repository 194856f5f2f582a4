/* The host's files as the unpacker library uses them: plain C, built into the library alone, which
 * carries no C++ runtime and none of the engine's host layer. One implementation per host
 * (platform/linux/UnpackFiles.c, platform/win32/UnpackFiles.c). */
#ifndef TESSALY_PLATFORM_UNPACK_FILES_H
#define TESSALY_PLATFORM_UNPACK_FILES_H

#include <stddef.h>
#include <stdint.h>

#if defined(__cplusplus)
extern "C" {
#endif

/* The separator of the paths the engine gives the library. */
#if defined(_WIN32)
#define UNPACK_PATH_SEPARATOR '\\'
#else
#define UNPACK_PATH_SEPARATOR '/'
#endif

/* An open file; UNPACK_NO_FILE for none. */
typedef intptr_t unpack_host_file;
#define UNPACK_NO_FILE ((unpack_host_file)-1)

/* An existing regular file, opened for reading, and its size; UNPACK_NO_FILE when it cannot be. */
unpack_host_file unpack_file_open_read(const char* path, int64_t* size);

/* Up to `count` bytes at `offset`: the count read, short only at the end of the file; -1 on an
 * error. */
int64_t unpack_file_read_at(unpack_host_file file, void* buffer, size_t count, int64_t offset);

/* A file created for writing, at a name where nothing stands: a file, a symbolic link or anything
 * else in its place makes it fail, so the library never writes through a link (whose target may lie
 * outside the folder the file belongs to) nor into a file it did not make. */
unpack_host_file unpack_file_create(const char* path);

/* 1 when all `count` bytes were written, else 0. */
int unpack_file_write(unpack_host_file file, const void* data, size_t count);

/* Gives the written file at `path` its time, a DOS date (high 16 bits) and time in local time, as
 * creation and last-write time, and the attributes read-only, hidden, system and archive from
 * `attributes`; then closes it. */
void unpack_file_finish(unpack_host_file file, const char* path, uint32_t dosDateTime,
                        unsigned attributes);

void unpack_file_close(unpack_host_file file);

#if defined(__cplusplus)
}
#endif

#endif /* TESSALY_PLATFORM_UNPACK_FILES_H */

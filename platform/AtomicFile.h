// Replacing a host file so that a reader, a crash or kill -9 sees the old content or the new one,
// never a torn file. Every file the product replaces (registry files, INI files, documents, the
// toolbox's outputs, packages) goes through this class.
//
// The data goes to a temporary file created exclusively beside the target (a fresh random name,
// O_CREAT|O_EXCL|O_NOFOLLOW, mode 0600, so nobody can plant a link or read it half-written), and
// Commit() flushes it, gives it the target's permission bits (an existing file's, else
// 0666 & ~umask) and the target's "user.DOSATTRIB", and renames it over the target.
//
// Only a regular file or a new name can be replaced. A folder, a device, a FIFO or a socket is
// refused, and so is a symbolic link, whatever it points to: renaming over a link would silently
// turn it into a file, and writing through it would change a file elsewhere, so the caller decides
// by resolving the link itself when it means the file behind it.
//
// Temporary names are ".<target name>.<8 hex digits>.tmp"; IsAtomicFileTemporary recognises them
// so that the leftovers of a killed process can be removed later.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Result.h"

namespace tessaly::host {

class AtomicFile {
 public:
  // Creates the temporary file for `hostPath`; fails with a message when the target is anything
  // but a regular file or a new name in an existing folder, or the temporary cannot be created.
  static Result<AtomicFile> Create(const std::string& hostPath);
  // The same for the file at a Windows path of the open machine.
  static Result<AtomicFile> CreateFor(std::string_view windowsPath);

  AtomicFile(AtomicFile&& other) noexcept;
  AtomicFile& operator=(AtomicFile&& other) noexcept;
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  // Removes the temporary file unless it was committed.
  ~AtomicFile();

  // Appends to the temporary file. After a failure every later call and Commit() fail too.
  Status Write(std::string_view data);
  // Makes the written data the target's content. The object is spent afterwards, whatever the
  // outcome; on failure the target is untouched and the temporary file gone.
  Status Commit();

  const std::string& target() const { return target_; }
  const std::string& temporary() const { return temporary_; }

 private:
  AtomicFile(std::string target, std::string temporary, int fd);
  void Discard();
  Status Fail(std::string message);

  std::string target_;
  std::string temporary_;
  int fd_ = -1;
  std::string failure_;  // the first failure of Write, repeated by later calls
};

// The one-call form: the whole content at once.
Status ReplaceHostFileAtomically(const std::string& hostPath, std::string_view data);

// The same replacement for content another writer puts in place (the unpacker library, which
// writes through its own file layer): TemporaryPathBeside names a fresh temporary file beside the
// target, the writer creates and fills it, and MoveIntoPlace checks that it holds `expectedSize`
// bytes, syncs it, checks the target as Create does, and renames it over the target (on Windows a
// file for a new name is not synced and the rename replaces nothing: a crash can leave only a short
// new file, which the run's journal removes, never a damaged old one). The file
// keeps its own permission bits and attributes (the writer gave it the ones it should have). On
// failure the temporary file is removed and the target untouched. DiscardTemporary removes a
// temporary file the writer gave up on.
std::string TemporaryPathBeside(const std::string& hostPath);
Status MoveIntoPlace(const std::string& temporaryHostPath, const std::string& targetHostPath,
                     uint64_t expectedSize);
void DiscardTemporary(const std::string& temporaryHostPath);

// Files written straight under a name where nothing stood (by the unpacker library, created
// exclusively): no user's data is at stake in them, so they are not flushed one by one.
// NoteWrittenUnflushed remembers such a file; FlushWrittenFiles puts every file remembered since the
// last call on the disk, with its name in its folder (Linux: one syncfs per file system holding
// them; Windows: each file flushed), and fails when that cannot be done. A run flushes them before
// it reports success; until then its journal, which records each new file before it is made,
// removes them after a crash.
void NoteWrittenUnflushed(const std::string& hostPath);
Status FlushWrittenFiles();

// Why no content can be put at `hostPath` (it is a folder, a link, a device...), with the host's
// last error telling it where the host has one (a folder: "Is a directory"); empty for a new name
// or a regular file.
std::string PlacementRefusal(const std::string& hostPath);

// Whether a file name (without folder) has the form of this class's temporary files, and for
// which target name.
bool IsAtomicFileTemporary(std::string_view fileName, std::string_view targetName);

}  // namespace tessaly::host

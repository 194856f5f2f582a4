/*
 * Copies one file onto another in blocks, either directly or through an atomic file that replaces
 * the target only when committed. Each public entry ends in CopyBlocks or CopyFileAtomically. Both
 * of these open the source, take its size and hand the open handle to PumpBlocks with a write
 * function for their kind of target. After a whole copy the target takes the source's last-write
 * time and attributes; on any failure the function returns at once and that step is skipped.
 */
#include "support/FileCopy.h"

#include <memory>

#include "platform/AtomicFile.h"
#include "platform/FileSystem.h"
#include "support/FileUtils.h"

namespace tessaly {

namespace {

// With append the target is opened or created and then positioned at its end, so new blocks follow
// its old bytes; without it the target is created anew.
std::optional<host::File> OpenTarget(std::string_view target, bool append) {
  using host::File;
  auto file = File::Open(target, File::Access::kWrite,
                         append ? File::Disposition::kOpenAlways : File::Disposition::kCreateAlways);
  if (file && append && !file->SeekToEnd()) return std::nullopt;
  return file;
}

// Copies the source's `total` bytes block by block through `write`, with the transformation and
// the progress callback. A source that shrank while it was copied ends the copy as a failure
// rather than a loop.
template <typename Write>
bool PumpBlocks(host::File& input, std::string_view source, std::string_view target, uint64_t total,
                const CopyProgress& progress, const CopyTransform& transform, Write write) {
  const auto buffer = std::make_unique<char[]>(kCopyBlockSize);
  uint64_t copied = 0;
  // The loop stops on the byte count taken before copying. For a 300000-byte source, blocks of
  // 131072, 131072 and 37856 bytes report copied values of 131072, 262144 and 300000; an empty
  // source writes nothing.
  while (copied < total) {
    const auto count = input.Read(buffer.get(), kCopyBlockSize);
    if (!count || *count == 0) return false;
    if (transform) transform(buffer.get(), *count);
    if (!write(buffer.get(), *count)) return false;
    copied += *count;
    if (progress && !progress(source, target, *count, total, copied)) return false;
  }
  return true;
}

void TakeTimeAndAttributes(std::string_view source, std::string_view target) {
  // Each one is copied only when it can be read from the source, and a failure to set either is
  // not reported.
  if (const auto time = host::LastWriteTime(source)) host::SetLastWriteTime(target, *time);
  if (const auto attributes = host::FileAttributes(source)) host::SetFileAttributes(target, *attributes);
}

bool CopyBlocks(std::string_view source, std::string_view target, const CopyProgress& progress,
                bool append, const CopyTransform& transform, bool toDisk) {
  using host::File;
  if (!host::FileExists(source)) return false;
  const int64_t size = FileSize(source);
  if (size < 0) return false;
  auto input = File::Open(source, File::Access::kRead, File::Disposition::kOpenExisting);
  if (!input) return false;
  auto output = OpenTarget(target, append);
  if (!output) return false;
  const auto write = [&](const char* data, size_t count) { return output->Write(data, count); };
  if (!PumpBlocks(*input, source, target, static_cast<uint64_t>(size), progress, transform, write)) {
    return false;
  }
  if (toDisk && !output->Flush()) return false;
  // Time and attributes are set only after both handles are closed, so no write through them comes
  // later.
  output->Close();
  input->Close();
  TakeTimeAndAttributes(source, target);
  return true;
}

}  // namespace

bool CopyFileEx(std::string_view source, std::string_view target, const CopyProgress& progress,
                bool append, const CopyTransform& transform) {
  return CopyBlocks(source, target, progress, append, transform, false);
}

bool CopyFileToDisk(std::string_view source, std::string_view target) {
  return CopyBlocks(source, target, nullptr, false, nullptr, true);
}

bool CopyFileAtomically(std::string_view source, std::string_view target, const CopyProgress& progress,
                        const CopyTransform& transform) {
  using host::File;
  const int64_t size = FileSize(source);
  if (size < 0) return false;
  auto input = File::Open(source, File::Access::kRead, File::Disposition::kOpenExisting);
  if (!input) return false;
  host::Result<host::AtomicFile> output = host::AtomicFile::CreateFor(target);
  if (!output.ok()) return false;
  const auto write = [&](const char* data, size_t count) {
    return output->Write(std::string_view(data, count)).ok();
  };
  if (!PumpBlocks(*input, source, target, static_cast<uint64_t>(size), progress, transform, write)) {
    return false;
  }
  input->Close();
  if (!output->Commit().ok()) return false;
  TakeTimeAndAttributes(source, target);
  return true;
}

bool CopyFileSimple(std::string_view source, std::string_view target,
                    const CopyProgress& progress) {
  return CopyFileEx(source, target, progress, false, nullptr);
}

}  // namespace tessaly

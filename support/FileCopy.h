// Copying a file in blocks, with progress reports and a per-block transformation.
//
// The transformation is how encrypted files are deciphered while they are copied: it sees every
// block before it is written and may change its bytes in place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

namespace tessaly {

inline constexpr size_t kCopyBlockSize = 131072;

// Called after each block is written: (source, target, bytes of this block, the source's size,
// bytes copied so far). False stops the copy, which then fails.
using CopyProgress = std::function<bool(std::string_view source, std::string_view target,
                                        uint64_t block, uint64_t size, uint64_t copied)>;
// Called with each block before it is written; may change the bytes in place.
using CopyTransform = std::function<void(char* buffer, size_t count)>;

// Copies `source` to `target` in blocks of kCopyBlockSize: the target is created anew, or with
// `append` opened (or created) and written at its end. At the end the target gets the source's
// last-write time and attributes. False when the source is missing, a read or write fails, the
// source ends before its size was copied, or the progress callback says stop; a target left half
// written by a failure stays as it is.
bool CopyFileEx(std::string_view source, std::string_view target, const CopyProgress& progress,
                bool append, const CopyTransform& transform);

// The same copy under a temporary name beside the target, which then takes the target's place
// through the atomic helper: the target is the old file or the whole new one, never half of it,
// and a failure leaves it as it was.
bool CopyFileAtomically(std::string_view source, std::string_view target, const CopyProgress& progress,
                        const CopyTransform& transform);

// CopyFileEx without appending and without a transformation.
bool CopyFileSimple(std::string_view source, std::string_view target,
                    const CopyProgress& progress = nullptr);

// CopyFileSimple whose target is on the disk when it returns true: written through before it is
// closed, while it is still open for writing (a read-only copy can no longer be flushed on Windows).
bool CopyFileToDisk(std::string_view source, std::string_view target);

}  // namespace tessaly

// The engine's file finder: a folder search with attribute filters, giving each match's DOS time,
// size, attributes and full name.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/FileSystem.h"

namespace tessaly {

// faVolumeID: no volume labels exist on the host, but callers name the bit in their filters.
inline constexpr uint32_t kVolumeIdAttribute = 0x08;
// Include filter meaning "any": read-only, hidden, system, volume, folder, archive.
inline constexpr uint32_t kAnyFileAttribute = 63;

// The finder's record, in the engine's field order.
struct TSearchRecEx {
  uint32_t Time = 0;  // DOS date and time of the last write, local time
  uint32_t Size = 0;  // low 32 bits of the size
  uint32_t Attr = 0;  // FILE_ATTRIBUTE_* bits
  std::string Path;      // the folder part of the pattern
  std::string Name;      // the found name
  std::string FullName;  // Path + Name
  uint32_t IncludeAttr = kAnyFileAttribute;
  uint32_t ExcludeAttr = 0;
  std::optional<host::FolderSearch> FindHandle;
  host::FindData FindData;
};

// Starts a search for `pattern` (wildcards in its last component). A match has no attribute of
// `excludeAttr`, and its hidden, system, volume and folder bits all lie in `includeAttr` (0 means
// any, stored as 63). "." and ".." are never reported. True with the first match in `rec`.
bool FindFirstEx(std::string_view pattern, uint32_t includeAttr, uint32_t excludeAttr,
                 TSearchRecEx& rec);
// The next match; false when there is none.
bool FindNextEx(TSearchRecEx& rec);
// Ends the search (the record's handle is released).
void FindCloseEx(TSearchRecEx& rec);

}  // namespace tessaly

/*
 * Walks a host folder search, skipping entries the attribute filters reject and filling the record
 * from each match. FindFirstEx and FindNextEx both end in SkipToMatch, which closes the search
 * when it runs out, so a false return always leaves the handle released.
 */
#include "support/FileFinder.h"

#include "support/FileNames.h"

namespace tessaly {

namespace {

constexpr uint32_t kSpecialAttributes = host::FileAttribute::kHidden | host::FileAttribute::kSystem |
                                        kVolumeIdAttribute | host::FileAttribute::kDirectory;

bool Matches(const host::FindData& data, const TSearchRecEx& rec) {
  if (data.name == "." || data.name == "..") return false;
  if ((data.attributes & rec.ExcludeAttr) != 0) return false;
  // A hidden, system, volume or folder bit must also appear in the include filter: with only the
  // folder bit included, a plain folder passes but a hidden folder does not.
  return (data.attributes & kSpecialAttributes & ~rec.IncludeAttr) == 0;
}

void Fill(TSearchRecEx& rec) {
  rec.FindData = rec.FindHandle->Current();
  rec.Time = host::FileTimeToLocalDosDateTime(rec.FindData.lastWriteTime);
  rec.Size = static_cast<uint32_t>(rec.FindData.size);
  rec.Attr = rec.FindData.attributes;
  rec.Name = rec.FindData.name;
  rec.FullName = rec.Path + rec.Name;
}

// Moves to the first match at or after the search's current entry.
bool SkipToMatch(TSearchRecEx& rec) {
  // The current entry is tested before Next is called, which lets FindFirstEx check the search's
  // first entry.
  do {
    if (Matches(rec.FindHandle->Current(), rec)) {
      Fill(rec);
      return true;
    }
  } while (rec.FindHandle->Next());
  FindCloseEx(rec);
  return false;
}

}  // namespace

bool FindFirstEx(std::string_view pattern, uint32_t includeAttr, uint32_t excludeAttr,
                 TSearchRecEx& rec) {
  rec = TSearchRecEx();
  rec.IncludeAttr = includeAttr == 0 ? kAnyFileAttribute : includeAttr;
  rec.ExcludeAttr = excludeAttr;
  rec.Path = ExtractFilePath(pattern);
  rec.FindHandle = host::FolderSearch::Start(pattern);
  if (!rec.FindHandle) return false;
  return SkipToMatch(rec);
}

bool FindNextEx(TSearchRecEx& rec) {
  if (!rec.FindHandle || !rec.FindHandle->Next()) {
    FindCloseEx(rec);
    return false;
  }
  return SkipToMatch(rec);
}

void FindCloseEx(TSearchRecEx& rec) { rec.FindHandle.reset(); }

}  // namespace tessaly

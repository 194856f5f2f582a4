// The rules that tie a package's files to the project's file items: which item a file in the
// cabinet belongs to, where it goes, and whether that target may be written at all.
//
// Cabinet names of installed files read "data\<component ID>\<relative path>". An item's Src is
// matched against the relative path: with "*" or "?" in its name part as a pattern (files in
// subfolders of its folder part match too), otherwise as the whole path. Names without an extension
// are compared with a "." appended, as the installer builder wrote them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "database/XOClasses.h"
#include "support/FileNames.h"

namespace tessaly {

// The prefix of every installed file's cabinet name.
inline constexpr std::string_view kDataFolderPrefix = "data\\";

// HasWildcard, WithExtensionDot and SourceMatches, shared with the package builder's checks, are in
// support/FileNames.h.

// A cabinet name split into the component ID and the relative path below it; empty when the name
// does not lie below "data\" or names no component folder.
struct CabinetFileName {
  std::string componentId;
  std::string relativePath;
};
std::optional<CabinetFileName> SplitCabinetName(std::string_view cabinetName);

// The items of one component that the extraction pass may match, so that each file costs the same
// with 100,000 items as with ten: plain sources by their upper-cased text, patterns in a short list.
// Conditions are checked at each match, since a plug-in may change what they read.
class TComponentFileIndex {
 public:
  explicit TComponentFileIndex(const TxoComponent& component);
  // The first item in list order whose source takes `relativePath` and whose condition holds.
  TxoFile* Match(std::string_view relativePath) const;

 private:
  const TxoComponent* component_;
  std::unordered_map<std::string, std::vector<size_t>> plain_;
  std::vector<size_t> patterns_;
};

// Where a file goes and the name it is shown by.
struct FileTarget {
  std::string path;
  std::string displayName;
};

// The target rule. `sourcePath` is the file's path as the item's Src sees it (the relative path in
// a package, the real path outside). With a wildcard in Src or Dst the target is Dst's folder
// followed by what the source path holds below Src's folder; otherwise Dst itself. Both are
// expanded in `scope`. Empty when the target is not a full path on a drive, or when the part taken
// from the source climbs out of Dst's folder: such a file is refused, never written.
std::optional<FileTarget> FileTargetFor(TXMLObject* scope, const TxoFile& item,
                                        std::string_view sourcePath);

// Whether `path` lies inside `folder` once both are normalised (".", "..", separators), without
// regard to case.
bool IsInsideFolder(std::string_view path, std::string_view folder);

}  // namespace tessaly

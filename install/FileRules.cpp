/*
 * Ties package files to a component's file items and decides where each may be written.
 * SplitCabinetName splits "data\<id>\<path>". TComponentFileIndex, built once per component,
 * buckets plain sources by their normalised name and keeps wildcard items in a list. Match merges
 * both lists by item index and checks conditions only on candidates. FileTargetFor expands Dst and
 * refuses targets that are not on a drive or that climb out of Dst's folder, using IsInsideFolder.
 */
#include "install/FileRules.h"

#include "database/Variables.h"
#include "install/StepSupport.h"
#include "platform/Codepage.h"
#include "platform/Path.h"
#include "support/FileNames.h"
#include "support/StrUtils.h"

namespace tessaly {

namespace {

// Requires a letter, a colon and a backslash: "C:\x" passes, while "C:x", "\\host\share" and
// relative paths fail.
bool StartsWithDrive(std::string_view path) {
  return path.size() >= 3 && path[1] == ':' && path[2] == '\\' &&
         ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

bool CanBeMatched(const TxoFile& item) {
  return item.Action != TxoAction::acRemove && !item.Flags.Has(TxoFlag::flExternal);
}

}  // namespace

std::optional<CabinetFileName> SplitCabinetName(std::string_view cabinetName) {
  if (cabinetName.size() <= kDataFolderPrefix.size() ||
      !host::AnsiSameText(cabinetName.substr(0, kDataFolderPrefix.size()), kDataFolderPrefix)) {
    return std::nullopt;
  }
  const std::string_view rest = cabinetName.substr(kDataFolderPrefix.size());
  const size_t slash = rest.find('\\');
  // Example: "data\core\bin\a.dll" gives {"core", "bin\a.dll"}. "data\core\" (nothing after the
  // slash) and "data\\a" (empty ID) give nothing.
  if (slash == std::string_view::npos || slash == 0 || slash + 1 >= rest.size()) return std::nullopt;
  return CabinetFileName{std::string(rest.substr(0, slash)), std::string(rest.substr(slash + 1))};
}

// Keeps the component's address and indices into its Files list, so the index relies on that list
// staying as it is.
TComponentFileIndex::TComponentFileIndex(const TxoComponent& component) : component_(&component) {
  for (size_t i = 0; i < component.Files.Count(); ++i) {
    const TxoFile& item = component.Files.Items(i);
    if (!CanBeMatched(item)) continue;
    if (HasWildcard(ExtractFileName(item.Src))) {
      patterns_.push_back(i);
    } else {
      // Keys are normalised with WithExtensionDot and AnsiUpper; Match must normalise its lookup
      // text the same way.
      plain_[host::AnsiUpper(WithExtensionDot(item.Src))].push_back(i);
    }
  }
}

TxoFile* TComponentFileIndex::Match(std::string_view relativePath) const {
  static const std::vector<size_t> kNone;
  const auto found = plain_.find(host::AnsiUpper(WithExtensionDot(relativePath)));
  const std::vector<size_t>& plain = found == plain_.end() ? kNone : found->second;
  // Both lists are in item order: walk them together so the first match in the list wins.
  size_t p = 0;
  size_t w = 0;
  while (p < plain.size() || w < patterns_.size()) {
    // Example: plain [2, 7] and patterns [4] are visited as 2, 4, 7.
    const bool takePlain = w >= patterns_.size() || (p < plain.size() && plain[p] < patterns_[w]);
    const size_t index = takePlain ? plain[p++] : patterns_[w++];
    TxoFile& item = component_->Files.Items(index);
    if (!CanBeMatched(item)) continue;
    // A plain entry already matched by its key, so only patterns need SourceMatches.
    if (!takePlain && !SourceMatches(item.Src, relativePath)) continue;
    // The description is passed as a callable, so its text is built only if ItemConditionHolds
    // calls it.
    const bool holds = ItemConditionHolds(item, [&] {
      return NamedItem("the file", relativePath) + " of the component \"" + component_->ID() + "\"";
    });
    if (holds) return &item;
  }
  return nullptr;
}

bool IsInsideFolder(std::string_view path, std::string_view folder) {
  // The trailing backslash keeps "C:\App" from matching "C:\Apple", and the strict length check
  // means the folder itself is not inside.
  const std::string fullFolder = AddBackslash(host::FullPathName(folder));
  const std::string fullPath = host::FullPathName(path);
  return fullPath.size() > fullFolder.size() &&
         host::AnsiSameText(std::string_view(fullPath).substr(0, fullFolder.size()), fullFolder);
}

std::optional<FileTarget> FileTargetFor(TXMLObject* scope, const TxoFile& item,
                                        std::string_view sourcePath) {
  FileTarget target;
  std::string dstFolder;
  if (HasWildcard(item.Src) || HasWildcard(item.Dst)) {
    dstFolder = ExtractFilePath(ExpandVars(scope, item.Dst));
    const std::string srcFolder = ExtractFilePath(ExpandVars(scope, item.Src));
    const std::string_view below =
        sourcePath.size() >= srcFolder.size() ? sourcePath.substr(srcFolder.size()) : sourcePath;
    // Example: Src "bin\*.dll", source "bin\sub\a.dll": below is "sub\a.dll", appended to Dst's
    // expanded folder.
    target.path = dstFolder + std::string(below);
  } else {
    target.path = item.Dst;
  }
  target.path = ExpandVars(scope, target.path);
  target.displayName = ExtractFileName(target.path);
  // An empty name, as when Dst ends in a backslash, falls back to Src's name.
  if (target.displayName.empty()) target.displayName = ExpandVars(scope, ExtractFileName(item.Src));

  // "%GAC%\" targets go to the assembly cache through the engine's temporary folder.
  if (target.path.size() >= 6 && host::AnsiSameText(std::string_view(target.path).substr(0, 6), "%GAC%\\")) {
    // Assembly-cache targets skip the drive and folder checks; only a ".." name is refused.
    if (target.displayName == "..") return std::nullopt;
    return target;
  }
  if (!StartsWithDrive(target.path)) return std::nullopt;
  // A name is one component, so only its folder can climb: a file's folder, or a folder entry's
  // own path ("sub\."), must stay below Dst's folder.
  if (!dstFolder.empty() && (target.displayName == ".." ||
                             !IsInsideFolder(ExtractFilePath(target.path) + "x", dstFolder))) {
    return std::nullopt;
  }
  return target;
}

}  // namespace tessaly

/*
 * Trims the database to the components and packages an installation uses, then fills each
 * remaining component from its package's own component list. Packages are found by file name.
 * ComponentIndex turns a package's list into a map keyed by upper-cased ID, built only when a
 * component first needs that package. MergePackageComponents skips a component whose package or
 * entry is not found.
 */
#include "engine/ComponentPackages.h"

#include <unordered_map>

#include "database/Selection.h"
#include "database/XOClasses.h"
#include "platform/Codepage.h"

namespace tessaly {

namespace {

// A package's components by ID without regard to case, the first of equal IDs winning, as a lookup
// by ID finds them; built once per package so that many components cost no repeated scans.
class ComponentIndex {
 public:
  explicit ComponentIndex(const TxoComponents& components) {
    byId_.reserve(components.Count());
    for (TxoComponent& component : components) {
      // emplace leaves an existing key alone, so of two IDs differing only in case the earlier
      // component stays.
      byId_.emplace(host::AnsiUpper(component.ID()), &component);
    }
  }
  TxoComponent* Find(std::string_view id) const {
    const auto found = byId_.find(host::AnsiUpper(id));
    return found == byId_.end() ? nullptr : found->second;
  }

 private:
  std::unordered_map<std::string, TxoComponent*> byId_;
};

}  // namespace

std::optional<std::string> AssignComponentPackages(TxoMainDatabase& database,
                                                   std::string_view mainPackageName) {
  RemoveUnselectedComponents(database, mainPackageName);
  for (const TxoComponent& component : database.Components) {
    TxoPackage* package = database.Packages.FindByFileName(component.Package);
    // This returns at the first missing package; packages already marked stay marked, and the
    // package list is not trimmed.
    if (!package) return component.Package;
    package->Needed = true;
  }
  // Counting down from the last index to 1 keeps the first package whatever its mark, and
  // deletions never shift the indices still to visit.
  for (size_t i = database.Packages.Count(); i-- > 1;) {
    if (!database.Packages.Items(i).Needed) database.Packages.Delete(i);
  }
  return std::nullopt;
}

void MergePackageComponents(TxoMainDatabase& database) {
  std::unordered_map<const TxoPackage*, ComponentIndex> indexes;
  for (TxoComponent& component : database.Components) {
    const TxoPackage* package = database.Packages.FindByFileName(component.Package);
    if (!package) continue;
    auto index = indexes.find(package);
    // Pointer keys give one index per package object, built the first time a component needs it
    // and reused afterwards.
    if (index == indexes.end()) index = indexes.emplace(package, package->Components).first;
    TxoComponent* entry = index->second.Find(component.ID());
    if (!entry) continue;
    // Writing the component's package into the entry before Assign is what lets the component keep
    // its package through the copy, as the header describes.
    entry->Package = component.Package;
    component.Assign(*entry);
  }
}

}  // namespace tessaly

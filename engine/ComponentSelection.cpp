/*
 * Reduces the database to what the installation needs in three steps sharing the components list.
 * MarkSelectedComponents sets Selected; AssignComponentPackages deletes the unselected components
 * and marks and trims packages, so it depends on the marks the first step leaves.
 * MergePackageComponents then copies in each package's entry. Feature references and package
 * entries are resolved through ComponentIndex, a map from upper-cased IDs to components, so many
 * lookups stay linear.
 */
#include "engine/ComponentSelection.h"

#include <unordered_map>

#include "database/XOClasses.h"
#include "platform/Codepage.h"

namespace tessaly {

namespace {

// Components by ID without regard to case, the first of equal IDs winning, as a lookup by ID
// finds them; built once so that resolving many references stays linear.
class ComponentIndex {
 public:
  explicit ComponentIndex(const TxoComponents& components) {
    // emplace keeps an existing key, so among IDs differing only in case the first component wins.
    for (TxoComponent& component : components) byId_.emplace(host::AnsiUpper(component.ID()), &component);
  }
  TxoComponent* Find(std::string_view id) const {
    const auto found = byId_.find(host::AnsiUpper(id));
    return found == byId_.end() ? nullptr : found->second;
  }

 private:
  std::unordered_map<std::string, TxoComponent*> byId_;
};

// Marks the components of the selected features below `features`; false with `missing` set when a
// reference names no component.
bool MarkFeatureComponents(const TxoFeatures& features, const ComponentIndex& index,
                           std::optional<std::string>& missing) {
  for (const TxoFeature& feature : features) {
    // A feature whose condition fails is skipped together with its sub-features, because the
    // recursion below is never reached. An unselected feature whose condition holds still has its
    // sub-features walked.
    if (!feature.CheckCondition()) continue;
    if (feature.Selected) {
      for (const TxoComponent& reference : feature.Components) {
        TxoComponent* component = index.Find(reference.ID());
        if (!component) {
          // The whole walk stops at the first unknown reference, and components already marked
          // stay marked.
          missing = reference.ID();
          return false;
        }
        // Setting the flag again is harmless, so a component listed by several features ends up
        // marked once.
        if (component->CheckCondition()) component->Selected = true;
      }
    }
    if (!MarkFeatureComponents(feature.Features, index, missing)) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> MarkSelectedComponents(TxoMainDatabase& database) {
  if (database.Features.Empty()) {
    for (TxoComponent& component : database.Components) {
      if (component.CheckCondition()) component.Selected = true;
    }
    return std::nullopt;
  }
  std::optional<std::string> missing;
  // The boolean result is dropped because missing alone tells the caller whether the walk failed.
  // The temporary index lives until the end of this statement.
  MarkFeatureComponents(database.Features, ComponentIndex(database.Components), missing);
  return missing;
}

std::optional<std::string> AssignComponentPackages(TxoMainDatabase& database,
                                                   std::string_view mainPackageName) {
  TxoComponents& components = database.Components;
  // Walking backward lets Delete run without skipping the next component. For A selected, B not,
  // and C selected with no package, B is removed and C gets the main package's name.
  for (size_t i = components.Count(); i-- > 0;) {
    TxoComponent& component = components.Items(i);
    if (!component.Selected) {
      components.Delete(i);
    } else if (component.Package.empty()) {
      component.Package = mainPackageName;
    }
  }
  for (const TxoComponent& component : components) {
    TxoPackage* package = database.Packages.FindByFileName(component.Package);
    if (!package) return component.Package;
    package->Needed = true;
  }
  // Stopping at index 1 keeps the first package whatever its mark, and going backward keeps the
  // unvisited indices stable.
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
    if (index == indexes.end()) index = indexes.emplace(package, package->Components).first;
    TxoComponent* entry = index->second.Find(component.ID());
    if (!entry) continue;
    // Setting the entry's package before Assign lets the component keep its package through the
    // copy.
    entry->Package = component.Package;
    component.Assign(*entry);
  }
}

}  // namespace tessaly

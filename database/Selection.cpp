#include "database/Selection.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "database/XOClasses.h"
#include "platform/Codepage.h"

namespace tessaly {

// The walks below keep their own stacks instead of recursing, so that a feature tree as deep as
// the XML reader accepts cannot exhaust the stack.

namespace {

// The database a feature belongs to, found through its owners; none for a free-standing tree.
// The walks below look it up once per tree, not once per feature: in a deep tree every feature
// is as far from the database as the tree is deep.
TxoMainDatabase* DatabaseOf(const TXMLObject& object) {
  for (TXMLObject* owner = object.Owner(); owner != nullptr; owner = owner->Owner()) {
    if (auto* database = dynamic_cast<TxoMainDatabase*>(owner)) return database;
  }
  return nullptr;
}

void NotifyFeatureChanged(TxoMainDatabase* database, TxoFeature& feature) {
  if (database != nullptr && database->OnFeatureChanged) database->OnFeatureChanged(feature);
}

// The aggregate state of a list: the common state of its items, or partial when they differ.
class StateAggregate {
 public:
  void Add(int state) {
    if (value_ < 0) {
      value_ = state;
    } else if (state == kFeaturePartial || state != value_) {
      value_ = kFeaturePartial;
    }
  }
  int Value() const { return value_ < 0 ? kFeatureUnselected : value_; }

 private:
  int value_ = -1;  // no item yet
};

void ApplyChildrenState(TxoMainDatabase* database, TxoFeature& feature, int childrenState) {
  const int before = feature.State();
  feature.Selected = childrenState != kFeatureUnselected;
  feature.Partial = childrenState == kFeaturePartial;
  if (feature.State() != before) NotifyFeatureChanged(database, feature);
}

// Updates every parent below `root` from its sub-features, bottom-up, and answers the aggregate
// of `root`'s items.
int UpdateTree(const TxoFeatures& root) {
  TxoMainDatabase* database = DatabaseOf(root);
  struct Level {
    const TxoFeatures* list;
    size_t index;
    StateAggregate aggregate;
  };
  std::vector<Level> path{{&root, 0, {}}};
  for (;;) {
    Level& level = path.back();
    if (level.index == level.list->Count()) {
      const int childrenState = level.aggregate.Value();
      path.pop_back();
      if (path.empty()) return childrenState;
      Level& up = path.back();
      TxoFeature& holder = up.list->Items(up.index);
      ApplyChildrenState(database, holder, childrenState);
      up.aggregate.Add(holder.State());
      ++up.index;
      continue;
    }
    TxoFeature& feature = level.list->Items(level.index);
    if (!feature.CheckCondition()) {
      level.aggregate.Add(kFeatureUnselected);
      ++level.index;
    } else if (feature.Features.Empty()) {
      level.aggregate.Add(feature.State());
      ++level.index;
    } else {
      path.push_back({&feature.Features, 0, {}});  // `level` is not used again
    }
  }
}

// Walks the feature tree in pre-order without recursing; `visit` answers whether to go on into the
// feature's sub-features.
template <class Visit>
void WalkFeatures(const TxoFeatures& root, Visit visit) {
  std::vector<std::pair<const TxoFeatures*, size_t>> path{{&root, 0}};
  while (!path.empty()) {
    auto& [list, index] = path.back();
    if (index == list->Count()) {
      path.pop_back();
      continue;
    }
    TxoFeature& feature = list->Items(index++);
    if (visit(feature) && !feature.Features.Empty()) path.emplace_back(&feature.Features, 0);
  }
}

// Calls `visit` for every feature whose condition holds, in pre-order, skipping the subtrees of
// the others. Each feature is visited once, also when IDs repeat.
template <class Visit>
void ForEachEnabledFeature(const TxoFeatures& root, Visit visit) {
  WalkFeatures(root, [&](TxoFeature& feature) {
    if (!feature.CheckCondition()) return false;
    visit(feature);
    return true;
  });
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Features

void TxoFeature::SetSelected(bool value) {
  TxoMainDatabase* database = DatabaseOf(*this);
  std::vector<std::pair<TxoFeature*, bool>> pending{{this, value}};
  while (!pending.empty()) {
    auto [feature, selected] = pending.back();
    pending.pop_back();
    if (!feature->CheckCondition()) continue;  // the subtree is not touched either
    const int before = feature->State();
    if (feature->Required) selected = true;
    feature->Selected = selected;
    feature->Partial = false;
    if (feature->State() != before) NotifyFeatureChanged(database, *feature);
    // Reversed, so that the sub-features are taken in their order.
    for (size_t i = feature->Features.Count(); i-- > 0;) {
      pending.emplace_back(&feature->Features.Items(i), selected);
    }
  }
}

int TxoFeature::UpdateFromChildren() {
  if (!CheckCondition()) return kFeatureUnselected;
  if (!Features.Empty()) ApplyChildrenState(DatabaseOf(*this), *this, UpdateTree(Features));
  return State();
}

TxoFeature* TxoFeatures::FirstEnabled(size_t from) const {
  for (size_t i = from; i < Count(); ++i) {
    if (Items(i).CheckCondition()) return &Items(i);
  }
  return nullptr;
}

// FindFeature for the first enabled feature, by walking the tree: the ID the first feature has
// may be empty, which the index leaves out.
TxoFeature* TxoFeatures::FindFirstFeature(TxoFeature*& parent, TxoFeature*& next) const {
  const TxoFeature* first = FirstEnabled(0);
  if (first == nullptr) return nullptr;
  const std::string firstId = first->ID();
  const std::string_view id = firstId;
  struct Level {
    const TxoFeatures* list;
    size_t index;
    TxoFeature* holder;  // the feature whose sub-features the list holds; none at the top
  };
  std::vector<Level> path{{this, 0, nullptr}};
  while (!path.empty()) {
    Level& level = path.back();
    if (level.index == level.list->Count()) {
      path.pop_back();
      if (!path.empty()) ++path.back().index;
      continue;
    }
    TxoFeature& feature = level.list->Items(level.index);
    if (!feature.CheckCondition()) {
      ++level.index;
      continue;
    }
    if (host::AnsiSameText(feature.ID(), id)) {
      if (level.holder != nullptr) parent = level.holder;
      next = feature.Features.FirstEnabled(0);
      for (size_t depth = path.size(); next == nullptr && depth-- > 0;) {
        next = path[depth].list->FirstEnabled(path[depth].index + 1);
      }
      return &feature;
    }
    if (feature.Features.Empty()) {
      ++level.index;
    } else {
      path.push_back({&feature.Features, 0, &feature});  // `level` is not used again
    }
  }
  return nullptr;
}

struct TxoFeatures::TreeIndex {
  unsigned codePage = 0;  // upper case follows the code page
  std::unordered_map<std::string, std::vector<TxoFeature*>> byId;
};

void TxoFeatures::TreeIndexDeleter::operator()(TreeIndex* index) const noexcept {
  std::default_delete<TreeIndex>()(index);
}

void TxoFeatures::ItemsChanged() {
  // A lookup from any list above sees this list's features.
  for (TXMLObject* object = this; object != nullptr; object = object->Owner()) {
    if (auto* list = dynamic_cast<TxoFeatures*>(object)) list->treeIndex_.reset();
  }
}

const std::vector<TxoFeature*>* TxoFeatures::IndexedFeatures(const std::string& upperId) const {
  const unsigned codePage = host::AnsiCodePage();
  if (!treeIndex_ || treeIndex_->codePage != codePage) {
    treeIndex_.reset(std::make_unique<TreeIndex>().release());
    treeIndex_->codePage = codePage;
    WalkFeatures(*this, [this](TxoFeature& feature) {
      if (!feature.ID().empty()) treeIndex_->byId[host::AnsiUpper(feature.ID())].push_back(&feature);
      return true;
    });
  }
  const auto found = treeIndex_->byId.find(upperId);
  return found == treeIndex_->byId.end() ? nullptr : &found->second;
}

TxoFeature* TxoFeatures::FindFeature(std::string_view id, TxoFeature*& parent,
                                     TxoFeature*& next) const {
  next = nullptr;
  if (Empty()) return nullptr;
  if (id.empty()) return FindFirstFeature(parent, next);
  const std::string upperId = host::AnsiUpper(id);
  // Each candidate with the lists that hold it and its ancestors, innermost first: the lists up
  // to this one and the item of each that leads to the candidate.
  std::vector<std::pair<const TxoFeatures*, TxoFeature*>> chain;
  for (size_t i = 0;; ++i) {
    // Fetched again for each candidate: a condition may change the tree and so drop the index.
    const std::vector<TxoFeature*>* candidates = IndexedFeatures(upperId);
    if (candidates == nullptr || i >= candidates->size()) return nullptr;
    TxoFeature& feature = *(*candidates)[i];
    chain.clear();
    for (TxoFeature* item = &feature;;) {
      const auto* list = static_cast<const TxoFeatures*>(item->Owner());
      chain.emplace_back(list, item);
      if (list == this) break;
      item = static_cast<TxoFeature*>(list->Owner());
    }
    // Top down, as the walk meets them: a failing ancestor hides the candidate.
    bool enabled = true;
    for (size_t depth = chain.size(); enabled && depth-- > 0;) {
      enabled = chain[depth].second->CheckCondition();
    }
    if (!enabled) continue;
    if (chain.size() > 1) parent = chain[1].second;
    next = feature.Features.FirstEnabled(0);
    for (size_t depth = 0; next == nullptr && depth < chain.size(); ++depth) {
      const auto& [list, item] = chain[depth];
      next = list->FirstEnabled(static_cast<size_t>(list->IndexOf(*item)) + 1);
    }
    return &feature;
  }
}

TxoFeature* TxoFeatures::FindFeature(std::string_view id) const {
  TxoFeature* parent = nullptr;
  TxoFeature* next = nullptr;
  return FindFeature(id, parent, next);
}

int TxoFeatures::UpdateStates() { return UpdateTree(*this); }

// ---------------------------------------------------------------------------------------------
// Install types

TxoInstallType* TxoInstallTypes::FirstEnabledType(size_t from) const {
  for (size_t i = from; i < Count(); ++i) {
    if (Items(i).CheckCondition()) return &Items(i);
  }
  return nullptr;
}

TxoInstallType* TxoInstallTypes::FindInstallType(std::string_view id, TxoInstallType*& next) const {
  next = nullptr;
  if (Empty()) return nullptr;
  std::string firstId;
  if (id.empty()) {
    const TxoInstallType* first = FirstEnabledType(0);
    if (first == nullptr) return nullptr;
    firstId = first->ID();
    id = firstId;
  }
  for (size_t i = 0; i < Count(); ++i) {
    TxoInstallType& type = Items(i);
    if (host::AnsiSameText(type.ID(), id) && type.CheckCondition()) {
      next = FirstEnabledType(i + 1);
      return &type;
    }
  }
  return nullptr;
}

// ---------------------------------------------------------------------------------------------
// The database

bool TxoMainDatabase::SelectInstallType(std::string_view id) {
  TxoInstallType* type = InstallTypes.FindByID(id);
  if (type == nullptr || !type->CheckCondition()) return false;
  InstallTypes.Active = type;
  ActiveInstallType = type->ID();
  for (TxoFeature& feature : Features) feature.SetSelected(false);
  for (const TxoFeature& reference : type->Features) {
    // A reference without an ID names no feature (an empty ID would mean the first one).
    if (reference.ID().empty()) continue;
    if (TxoFeature* feature = Features.FindFeature(reference.ID())) feature->SetSelected(true);
  }
  Features.UpdateStates();
  if (OnInstallTypeChanged) OnInstallTypeChanged(*type);
  return true;
}

bool TxoMainDatabase::SelectFeature(std::string_view id, bool value) {
  TxoFeature* feature = Features.FindFeature(id);
  if (feature == nullptr) return false;
  feature->SetSelected(value);
  Features.UpdateStates();
  return feature->Selected == value;
}

// ---------------------------------------------------------------------------------------------
// Initial selection and component resolution

void SelectInitialInstallType(TxoMainDatabase& database) {
  if (database.InstallTypes.Empty()) {
    for (TxoFeature& feature : database.Features) {
      if (feature.CheckCondition()) feature.SetSelected(true);
    }
    return;
  }
  const TxoInstallType* chosen = nullptr;
  for (const TxoInstallType& type : database.InstallTypes) {
    if (type.Default && type.CheckCondition()) {
      chosen = &type;
      break;
    }
  }
  if (chosen == nullptr) chosen = &database.InstallTypes.Items(0);
  database.SelectInstallType(chosen->ID());
}

void ActivateInstallType(TxoMainDatabase& database, std::string_view id) {
  database.InstallTypes.Active = database.InstallTypes.FindByID(id);
}

void ActivateRepairInstallType(TxoMainDatabase& database, std::string_view id) {
  ActivateInstallType(database, id);
  if (database.InstallTypes.Active) database.ActiveInstallType = database.InstallTypes.Active->ID();
}

void SelectSilentSettingsFeatures(TxoMainDatabase& database, const TxoSilentSettings& settings) {
  for (const TxoFeature& listed : settings.Features) {
    if (listed.ID().empty()) continue;  // names no feature
    if (TxoFeature* feature = database.Features.FindFeature(listed.ID())) feature->SetSelected(true);
  }
}

std::optional<std::string> MarkSelectedComponents(TxoMainDatabase& database) {
  if (database.Features.Empty()) {
    for (TxoComponent& component : database.Components) {
      if (component.CheckCondition()) component.Selected = true;
    }
    return std::nullopt;
  }
  // Components by upper-cased ID, the first of each ID, so that many references cost no scans.
  std::unordered_map<std::string, TxoComponent*> byId;
  byId.reserve(database.Components.Count());
  for (TxoComponent& component : database.Components) {
    byId.emplace(host::AnsiUpper(component.ID()), &component);
  }
  std::optional<std::string> missing;
  ForEachEnabledFeature(database.Features, [&](const TxoFeature& feature) {
    if (missing || !feature.Selected) return;
    for (const TxoComponent& reference : feature.Components) {
      const auto found = byId.find(host::AnsiUpper(reference.ID()));
      if (found == byId.end()) {
        missing = reference.ID();
        return;
      }
      if (found->second->CheckCondition()) found->second->Selected = true;
    }
  });
  return missing;
}

void RemoveUnselectedComponents(TxoMainDatabase& database, std::string_view mainPackageName) {
  TxoComponents& components = database.Components;
  for (size_t i = components.Count(); i-- > 0;) {
    TxoComponent& component = components.Items(i);
    if (!component.Selected) {
      components.Delete(i);
    } else if (component.Package.empty()) {
      component.Package = mainPackageName;
    }
  }
}

}  // namespace tessaly

#include "database/XMLReflection.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "database/XMLObject.h"
#include "platform/Codepage.h"
#include "platform/Threading.h"

namespace tessaly {

namespace {

char FoldAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// Sorts a class's few properties, keeping the order of equal ones: a class description is made
// once, and an insertion sort is all the code this needs.
template <class Less>
void InsertionSort(std::vector<const TPropInfo*>& properties, Less less) {
  for (size_t i = 1; i < properties.size(); ++i) {
    const TPropInfo* next = properties[i];
    size_t j = i;
    for (; j > 0 && less(next, properties[j - 1]); --j) properties[j] = properties[j - 1];
    properties[j] = next;
  }
}

}  // namespace

int ComparePropertyNames(std::string_view a, std::string_view b) {
  const size_t common = std::min(a.size(), b.size());
  for (size_t i = 0; i < common; ++i) {
    const auto x = static_cast<unsigned char>(FoldAscii(a[i]));
    const auto y = static_cast<unsigned char>(FoldAscii(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

TPropInfo::TPropInfo(const TPropDecl& decl)
    : name(decl.name),
      kind(decl.type->kind),
      xmlName(decl.xmlName ? decl.xmlName : ""),
      enumPrefix(decl.enumPrefix ? decl.enumPrefix : ""),
      valueNames(decl.type->valueNames ? decl.type->valueNames() : std::span<const std::string_view>()),
      boolean(decl.type->boolean),
      embedded(decl.type->embedded),
      objectClass(decl.type->objectClass),
      lowerName(host::AnsiLower(name)),
      type_(decl.type),
      member_(decl.member) {}

TClassInfo::TClassInfo(std::string_view name, const TClassInfo* parent, Factory factory,
                       std::span<const TPropDecl> properties, TListItemInfo listItem)
    : name_(name),
      parent_(parent),
      factory_(factory),
      own_(properties.begin(), properties.end()),
      listItem_(listItem.itemClass ? listItem : (parent ? parent->listItem_ : TListItemInfo{})) {
  // A property declared again in a derived class hides the inherited one.
  if (parent_) {
    for (const TPropInfo* inherited : parent_->sorted_) {
      const bool hidden = std::any_of(own_.begin(), own_.end(), [&](const TPropInfo& mine) {
        return ComparePropertyNames(mine.name, inherited->name) == 0;
      });
      if (!hidden) sorted_.push_back(inherited);
    }
  }
  for (const TPropInfo& mine : own_) sorted_.push_back(&mine);
  InsertionSort(sorted_, [](const TPropInfo* a, const TPropInfo* b) {
    return ComparePropertyNames(a->name, b->name) < 0;
  });
  byLowerName_ = sorted_;
  InsertionSort(byLowerName_,
                [](const TPropInfo* a, const TPropInfo* b) { return a->lowerName < b->lowerName; });
  for (const TPropInfo* property : sorted_) {
    if (!property->xmlName.empty() && ComparePropertyNames(property->xmlName, property->name) != 0) {
      renamed_.push_back(property);
    }
  }
}

namespace {

// The descriptions made so far, released when the process ends.
struct ClassRegistry {
  host::Mutex mutex;
  std::vector<std::unique_ptr<TClassInfo>> classes;
};

ClassRegistry& Registry() {
  static ClassRegistry registry;
  return registry;
}

}  // namespace

const TClassInfo& TClassSlot::Make() {
  // The base's description is made first, outside the lock: making it takes the lock too.
  const TClassInfo* parent = parent_ ? &parent_() : nullptr;
  ClassRegistry& registry = Registry();
  const std::lock_guard lock(registry.mutex);
  if (const TClassInfo* made = info_.load(std::memory_order_relaxed)) return *made;
  const TClassInfo& info = *registry.classes.emplace_back(
      std::make_unique<TClassInfo>(name_, parent, factory_, properties_, listItem_));
  info_.store(&info, std::memory_order_release);
  return info;
}

bool TClassInfo::InheritsFrom(const TClassInfo& ancestor) const {
  for (const TClassInfo* info = this; info; info = info->parent_) {
    if (info == &ancestor) return true;
  }
  return false;
}

TXMLObjectPtr<> TClassInfo::Create(TXMLObject* owner) const { return factory_(owner); }

const TPropInfo* TClassInfo::FindProperty(std::string_view name) const {
  // Names arrive in lower case from the documents; anything else is lowered first.
  for (char c : name) {
    if (c >= 'A' && c <= 'Z') return FindProperty(host::AnsiLower(name));
    if (static_cast<unsigned char>(c) >= 0x80) {
      const std::string lower = host::AnsiLower(name);
      if (lower != name) return FindProperty(lower);
      break;
    }
  }
  // A class has a few properties, and the lengths tell most of them apart: a plain walk beats a
  // binary search of string comparisons.
  for (const TPropInfo* property : byLowerName_) {
    if (property->lowerName.size() == name.size() &&
        std::memcmp(property->lowerName.data(), name.data(), name.size()) == 0) {
      return property;
    }
  }
  return nullptr;
}

const TPropInfo* TClassInfo::FindRenamed(std::string_view xmlName, bool element) const {
  for (const TPropInfo* property : renamed_) {
    if (property->IsSimple() != element && host::AnsiSameText(property->xmlName, xmlName)) {
      return property;
    }
  }
  return nullptr;
}

}  // namespace tessaly

#include "database/XMLReflection.h"

#include <algorithm>

#include "database/XMLObject.h"
#include "platform/Codepage.h"

namespace tessaly {

namespace {

char FoldAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

bool LessName(const TPropInfo* a, const TPropInfo* b) {
  return ComparePropertyNames(a->name, b->name) < 0;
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

TClassInfo::TClassInfo(std::string_view name, const TClassInfo* parent, Factory factory,
                       std::vector<TPropInfo> properties, TListItemInfo listItem)
    : name_(name),
      parent_(parent),
      factory_(factory),
      own_(std::move(properties)),
      listItem_(listItem.itemClass ? listItem : (parent ? parent->listItem_ : TListItemInfo{})) {
  for (TPropInfo& mine : own_) mine.lowerName = host::AnsiLower(mine.name);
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
  std::stable_sort(sorted_.begin(), sorted_.end(), LessName);
  byLowerName_ = sorted_;
  std::sort(byLowerName_.begin(), byLowerName_.end(),
            [](const TPropInfo* a, const TPropInfo* b) { return a->lowerName < b->lowerName; });
  for (const TPropInfo* property : sorted_) {
    if (!property->xmlName.empty() && ComparePropertyNames(property->xmlName, property->name) != 0) {
      renamed_.push_back(property);
    }
  }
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
  const auto at = std::lower_bound(
      byLowerName_.begin(), byLowerName_.end(), name,
      [](const TPropInfo* property, std::string_view key) { return property->lowerName < key; });
  if (at == byLowerName_.end() || (*at)->lowerName != name) return nullptr;
  return *at;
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

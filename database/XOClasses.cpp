/*
 * Holds the process-wide condition evaluator, the condition check built on it, and the lookups and
 * overrides of the database lists. Variables are found by name, skipping vtEnvVar items and those
 * whose condition fails. The file-information list also keeps packed records: Pack reads each
 * element through one reused item into a shared text block with offset records, and a hash table
 * of slots, built lazily by Find, locates them. FindInfo searches items before packed records, and
 * WriteChildren writes items and then packed records as elements of the same name.
 */
#include "database/XOClasses.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>

#include "platform/Codepage.h"

namespace tessaly {

bool ConditionsEnabled = false;

namespace {

// Installed and removed on the main thread while no worker runs; read by every thread.
std::atomic<const TConditionEvaluator*> gConditionEvaluator{nullptr};

}  // namespace

// The exchange answers the previous evaluator, which lets ScopedConditionEvaluator put it back
// when it ends.
const TConditionEvaluator* InstallConditionEvaluator(const TConditionEvaluator* evaluator) {
  return gConditionEvaluator.exchange(evaluator, std::memory_order_acq_rel);
}

const TConditionEvaluator* InstalledConditionEvaluator() {
  return gConditionEvaluator.load(std::memory_order_acquire);
}

// An installed std::function that is empty counts as no evaluator, so the condition holds.
bool TxoConditionObject::CheckCondition() const {
  if (!ConditionsEnabled || Condition.empty()) return true;
  const TConditionEvaluator* evaluator = InstalledConditionEvaluator();
  if (evaluator == nullptr || !*evaluator) return true;
  return (*evaluator)(Condition);
}

bool TxoVariable::CanSave(const TXMLTag& /*tag*/) const { return !BuiltIn; }

// The filter skips vtEnvVar items and failed conditions, so among same-named variables with
// different conditions the first one whose condition holds is answered.
TxoVariable* TxoVariables::FindByName(std::string_view name) const {
  return static_cast<TxoVariable*>(FindFirstByKey(name, [](const TXMLObject& item) {
    const auto& variable = static_cast<const TxoVariable&>(item);
    return variable.VarType != TxoVarType::vtEnvVar && variable.CheckCondition();
  }));
}

// Names compare without regard to case and conditions byte for byte, so "Dir" with condition "x"
// replaces "DIR" with "x" but not "DIR" with "y".
bool TxoVariables::SameItem(const TXMLObject& a, const TXMLObject& b) const {
  const auto* first = dynamic_cast<const TxoVariable*>(&a);
  const auto* second = dynamic_cast<const TxoVariable*>(&b);
  return first && second && host::AnsiSameText(first->Name(), second->Name()) &&
         first->Condition == second->Condition;
}

// Name is filled before id is moved away, and only while it is empty; an unchanged id returns
// before either is touched.
void TxoComponent::SetID(std::string id) {
  if (id == id_) return;
  if (Name.empty()) Name = id;
  SetKey(id_, std::move(id));
}

TxoFileInfo* TxoFileInfos::FindByName(std::string_view name) const {
  // Searches the items only; packed records are reached through FindInfo.
  return static_cast<TxoFileInfo*>(FindByProp("Name", name, false));
}

// The packed records: the texts of each record lie one after the other in `text`, and a table of
// slots finds the first record of each name by the hash of its upper-cased name. The table is made
// by the first lookup after records were added, and again when the code page changed.
struct TxoFileInfos::PackedRecords {
  struct Record {
    // Offsets into text: a text's length is the next offset minus its own, and end closes
    // AssemblyData.
    uint32_t name;  // where each text starts; each ends where the next starts
    uint32_t version;
    uint32_t fontName;
    uint32_t assemblyData;
    uint32_t end;
    int32_t size;
  };

  std::string text;
  std::vector<Record> records;
  // Storing index + 1 lets 0 mark a free slot, including for record 0.
  std::vector<uint32_t> slots;  // a record's index + 1; 0 for a free slot
  bool indexed = false;
  unsigned codePage = 0;
  TXMLObjectPtr<TxoFileInfo> reader;  // reads and writes the elements as an item would

  // Example: name "a.dll" at 0 and version at 5 give a name of length 5 - 0 = 5.
  TFileInfoView View(size_t index) const {
    const Record& r = records[index];
    const std::string_view all(text);
    return {all.substr(r.name, r.version - r.name), all.substr(r.version, r.fontName - r.version),
            all.substr(r.fontName, r.assemblyData - r.fontName),
            all.substr(r.assemblyData, r.end - r.assemblyData), r.size};
  }

  // Hashing the upper-cased name puts names that differ only in case on the same probe chain; the
  // result depends on the code page.
  static size_t HashOf(std::string_view name) {
    return std::hash<std::string_view>()(host::AnsiUpper(name));
  }

  void Index() {
    // The size stays a power of two, at least 16 and at least twice the records, so at most half
    // the slots are used and a probe always reaches a free one. For 20 records: 16, then 32, then
    // 64 slots.
    size_t size = 16;
    while (size < records.size() * 2) size *= 2;
    slots.assign(size, 0);
    const size_t mask = size - 1;
    for (size_t r = 0; r < records.size(); ++r) {
      const std::string_view name = View(r).Name;
      // Empty names are not indexed; Find scans for them linearly.
      if (name.empty()) continue;
      for (size_t i = HashOf(name) & mask;; i = (i + 1) & mask) {
        if (slots[i] == 0) {
          slots[i] = static_cast<uint32_t>(r + 1);
          break;
        }
        // A later record with the same name is left out, so lookups answer the earlier one.
        if (host::AnsiSameText(View(slots[i] - 1).Name, name)) break;  // the first one stays
      }
    }
    indexed = true;
    codePage = host::AnsiCodePage();
  }

  std::optional<size_t> Find(std::string_view name) {
    if (name.empty()) {
      for (size_t r = 0; r < records.size(); ++r) {
        if (View(r).Name.empty()) return r;
      }
      return std::nullopt;
    }
    // Rebuilt after Pack cleared indexed, or when the code page changed, because upper-casing and
    // comparison depend on it.
    if (!indexed || codePage != host::AnsiCodePage()) Index();
    const size_t mask = slots.size() - 1;
    // Linear probing stops at the first free slot, which ends every chain.
    for (size_t i = HashOf(name) & mask; slots[i] != 0; i = (i + 1) & mask) {
      if (host::AnsiSameText(View(slots[i] - 1).Name, name)) return slots[i] - 1;
    }
    return std::nullopt;
  }
};

void TxoFileInfos::PackedRecordsDeleter::operator()(PackedRecords* records) const noexcept {
  std::default_delete<PackedRecords>()(records);
}

TxoFileInfos::~TxoFileInfos() = default;

std::optional<TFileInfoView> TxoFileInfos::FindInfo(std::string_view name) const {
  if (const TxoFileInfo* item = FindByName(name)) {
    return TFileInfoView{item->Name(), item->Version, item->FontName, item->AssemblyData, item->Size};
  }
  if (!packed_) return std::nullopt;
  const std::optional<size_t> found = packed_->Find(name);
  if (!found) return std::nullopt;
  return packed_->View(*found);
}

// Elements that are not elements, have no item class, or fail CanLoad are dropped silently.
void TxoFileInfos::Pack(const TXMLTag& tag) {
  if (tag.Kind() != TXMLTagKind::xtElement || ItemClassFor(tag.Name()) == nullptr) return;
  if (!packed_) packed_.reset(new PackedRecords);
  PackedRecords& packed = *packed_;
  if (!packed.reader) packed.reader = TXMLObject::Create<TxoFileInfo>(nullptr);
  TxoFileInfo& info = *packed.reader;
  if (!info.CanLoad(tag)) return;
  // The reused reader takes the element's attributes, so every field below comes from this
  // element.
  info.Assign(tag);
  const size_t bytes =
      info.Name().size() + info.Version.size() + info.FontName.size() + info.AssemblyData.size();
  // Offsets are 32 bits; a record whose texts would pass that limit is kept as an ordinary item
  // instead.
  if (packed.text.size() + bytes > UINT32_MAX) {
    // Beyond what offsets reach: the record becomes an item.
    Add().Assign(tag);
    return;
  }
  PackedRecords::Record record{};
  auto append = [&packed](std::string_view text) {
    const auto start = static_cast<uint32_t>(packed.text.size());
    packed.text.append(text);
    return start;
  };
  record.name = append(info.Name());
  record.version = append(info.Version);
  record.fontName = append(info.FontName);
  record.assemblyData = append(info.AssemblyData);
  record.end = static_cast<uint32_t>(packed.text.size());
  record.size = info.Size;
  packed.records.push_back(record);
  // Forces Find to rebuild the slots, since the new record is not in them.
  packed.indexed = false;
}

size_t TxoFileInfos::PackedCount() const { return packed_ ? packed_->records.size() : 0; }

TFileInfoView TxoFileInfos::Packed(size_t index) const { return packed_->View(index); }

bool TxoFileInfos::WritesNothing() const { return Empty() && PackedCount() == 0; }

void TxoFileInfos::Clear() {
  TXMLObjectList::Clear();
  // Packed records go too, so the list is empty for WritesNothing.
  packed_.reset();
}

void TxoFileInfos::WriteChildren(TXMLTag& tag, TXMLObjectWriter& writer) const {
  // Items are written first, so packed records follow them in the document, matching the order
  // FindInfo searches.
  TXMLObjectList::WriteChildren(tag, writer);
  if (PackedCount() == 0) return;
  // One object carries every record in turn; each field is overwritten, so nothing leaks from one
  // record to the next.
  TXMLObjectPtr<TxoFileInfo> info = TXMLObject::Create<TxoFileInfo>(nullptr);
  const std::string element = ElementNameFor(TxoFileInfo::StaticClass());
  for (size_t i = 0; i < PackedCount(); ++i) {
    const TFileInfoView record = Packed(i);
    info->SetName(std::string(record.Name));
    info->Version = record.Version;
    info->FontName = record.FontName;
    info->AssemblyData = record.AssemblyData;
    info->Size = record.Size;
    TXMLTag& child = tag.Children().Add(std::make_unique<TXMLTag>());
    child.SetName(element);
    info->AssignTo(child);
  }
}

TxoPackage* TxoPackages::FindByFileName(std::string_view fileName) const {
  return static_cast<TxoPackage*>(FindByProp("FileName", fileName, false));
}

std::string TxoPluginSimpleConfig::GetParam(std::string_view group, std::string_view param,
                                            std::string_view fallback) const {
  // Group and parameter are each found by Name; a missing one of either answers the fallback.
  const auto* found = static_cast<const TxoParamGroup*>(FindByProp("Name", group, false));
  if (!found) return std::string(fallback);
  const auto* value = static_cast<const TxoParam*>(found->FindByProp("Name", param, false));
  return value ? value->Value : std::string(fallback);
}

std::vector<std::string> TxoPluginSimpleConfig::GetGroupNames() const {
  std::vector<std::string> names;
  names.reserve(Count());
  for (const TxoParamGroup& group : *this) names.push_back(group.Name);
  return names;
}

std::vector<std::string> TxoPluginSimpleConfig::GetParamNames(std::string_view group) const {
  std::vector<std::string> names;
  const auto* found = static_cast<const TxoParamGroup*>(FindByProp("Name", group, false));
  if (!found) return names;
  for (const TxoParam& param : *found) names.push_back(param.Name);
  return names;
}

}  // namespace tessaly

/*
 * Maps objects to XML tags through their class's property table: attributes fill simple properties
 * by text, and child elements fill tag and object properties or list items. Loading and writing
 * run without recursion. TXMLObjectReader keeps a stack of frames, each an object and its source
 * tag, and Run reads the children of the top frame until the stack is empty; TXMLObjectWriter
 * drains its queue of pending tag/object pairs in the same way. Objects are released through a
 * thread-local queue, and during a load a per-thread pool hands out room in 64 KiB blocks that
 * live until their last object dies. Lists keep items in append order and look them up by key
 * through a hash index that is built on the first lookup.
 */
#include "database/XMLObject.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <unordered_map>

#include "platform/Codepage.h"
#include "platform/StringExtras.h"
#include "support/DecimalText.h"

namespace tessaly {

namespace {

// Lower case for names: ASCII directly, other text by the code page's rules.
std::string LowerName(std::string_view name) {
  // ASCII letters are lowered in place; the first byte at or above 0x80 sends the whole original
  // name to the code page's rules instead, so mixed text is never lowered twice.
  std::string lower(name);
  for (char& c : lower) {
    if (static_cast<unsigned char>(c) >= 0x80) return host::AnsiLower(name);
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
  }
  return lower;
}

// A name in lower case, on the stack when it is short and plain ASCII (as attribute names are).
class LoweredName {
 public:
  // A name of up to 48 bytes that is all ASCII is lowered into buffer_ with no allocation. A
  // longer name, or one with a byte at or above 0x80, goes through LowerName into other_.
  explicit LoweredName(std::string_view name) {
    if (name.size() <= sizeof buffer_) {
      size_t i = 0;
      for (; i < name.size(); ++i) {
        const char c = name[i];
        if (static_cast<unsigned char>(c) >= 0x80) break;
        buffer_[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
      }
      // Reaching the end means no byte at or above 0x80 stopped the loop.
      if (i == name.size()) {
        view_ = std::string_view(buffer_, i);
        return;
      }
    }
    other_ = LowerName(name);
    view_ = other_;
  }
  // view_ points into this object's own buffer_ or other_, so a copy would point at the original's
  // storage.
  LoweredName(const LoweredName&) = delete;
  LoweredName& operator=(const LoweredName&) = delete;
  std::string_view View() const { return view_; }

 private:
  char buffer_[48];
  std::string other_;
  std::string_view view_;
};

// Sets count here as well because both kinds name their values by value names that share a prefix.
bool IsEnumeration(const TPropInfo& property) {
  return property.kind == TPropKind::kEnumeration || property.kind == TPropKind::kSet;
}

// A 32-bit signed integer in decimal, or in hexadecimal after "$" or "0x" (as a bit pattern).
std::optional<int32_t> ParseInteger(std::string_view text) {
  // The sign is read before the base marker, so "-$10" and "-0x10" both read as -16.
  bool negative = false;
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  int base = 10;
  if (!text.empty() && text[0] == '$') {
    base = 16;
    text.remove_prefix(1);
  } else if (text.size() > 1 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  // A sign or base marker with no digits, such as "-" or "0x", is no integer.
  if (text.empty()) return std::nullopt;
  uint64_t value = 0;
  // from_chars on an unsigned type refuses a second sign, and it fails on a value beyond 64 bits;
  // trailing characters fail through the end check.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  // Hexadecimal takes any 32-bit pattern: "$FFFFFFFF" gives -1, and "$100000000" is refused.
  if (base == 16) {
    if (value > std::numeric_limits<uint32_t>::max()) return std::nullopt;
    const auto pattern = static_cast<int32_t>(static_cast<uint32_t>(value));
    // A negated pattern wraps as unsigned arithmetic, so "-$1" gives -1 and "-$80000000" gives the
    // lowest int32_t.
    return negative ? static_cast<int32_t>(0u - static_cast<uint32_t>(pattern)) : pattern;
  }
  // Decimal allows one more in magnitude when negative: "-2147483648" is read, while "2147483648"
  // is refused.
  const uint64_t limit = negative ? uint64_t{1} << 31 : (uint64_t{1} << 31) - 1;
  if (value > limit) return std::nullopt;
  // Negating through int64_t keeps 2^31 from overflowing before the cast.
  return negative ? static_cast<int32_t>(-static_cast<int64_t>(value)) : static_cast<int32_t>(value);
}

double ParseFloat(std::string_view text) {
  // Surrounding blanks are ignored, and text that is no decimal number reads as 0.
  text = TrimBlanks(text);
  return ParseDecimalText(text).value_or(0);
}

// The ordinal of the value named prefix + text, without regard to case; -1 when there is none.
int FindValueName(const TPropInfo& property, std::string_view prefix, std::string_view text) {
  // The length check comes first so the prefix and the rest split the name where they should; with
  // the prefix "ab", the text "cd" matches a value name "ABcd" but not "abcde".
  const size_t size = prefix.size() + text.size();
  for (size_t ordinal = 0; ordinal < property.valueNames.size(); ++ordinal) {
    const std::string_view name = property.valueNames[ordinal];
    if (name.size() != size) continue;
    if (!prefix.empty() && !host::AnsiSameText(name.substr(0, prefix.size()), prefix)) continue;
    if (host::AnsiSameText(name.substr(prefix.size()), text)) return static_cast<int>(ordinal);
  }
  return -1;
}

// A value name as written: without as many leading bytes as the prefix is long.
std::string_view ShortValueName(const TPropInfo& property, int64_t ordinal, size_t prefixLength) {
  // An ordinal outside the value names, negative or too large, gives the empty text.
  if (ordinal < 0 || static_cast<size_t>(ordinal) >= property.valueNames.size()) return {};
  const std::string_view name = property.valueNames[static_cast<size_t>(ordinal)];
  // A value name shorter than the prefix gives the empty text rather than a bad substr position.
  return name.substr(std::min(prefixLength, name.size()));
}

void SetFromText(TXMLObject& object, const TPropInfo& property, std::string_view text,
                 std::string_view prefix) {
  // Unreadable text never fails: an integer that does not parse becomes 0, an unknown enumeration
  // name becomes ordinal 0, and unknown set members are dropped.
  switch (property.kind) {
    case TPropKind::kString:
      property.SetString(object, std::string(text));
      return;
    case TPropKind::kInteger:
      property.SetOrdinal(object, ParseInteger(text).value_or(0));
      return;
    case TPropKind::kEnumeration:
      if (property.boolean) {
        // A boolean takes exactly "1" as true; "true", "01" or " 1" all give false.
        property.SetOrdinal(object, text == "1" ? 1 : 0);
      } else {
        property.SetOrdinal(object, std::max(FindValueName(property, prefix, text), 0));
      }
      return;
    case TPropKind::kSet: {
      uint32_t bits = 0;
      size_t start = 0;
      // Using "<=" gives one piece after the last comma, so "a, b" yields the pieces "a" and "b"
      // (blanks trimmed); with ordinals 0 and 2 the bits are 0b101 = 5.
      while (start <= text.size()) {
        size_t comma = text.find(',', start);
        if (comma == std::string_view::npos) comma = text.size();
        const int ordinal = FindValueName(property, prefix, TrimBlanks(text.substr(start, comma - start)));
        // Ordinals of 32 and above have no bit in the stored set and are skipped.
        if (ordinal >= 0 && ordinal < 32) bits |= uint32_t{1} << ordinal;
        start = comma + 1;
      }
      property.SetOrdinal(object, bits);
      return;
    }
    case TPropKind::kChar:
      // Only the first byte is stored; empty text stores 0.
      property.SetOrdinal(object, text.empty() ? 0 : static_cast<unsigned char>(text[0]));
      return;
    case TPropKind::kFloat:
      property.SetFloat(object, ParseFloat(text));
      return;
    case TPropKind::kObject:
    // Object and tag properties are read from child elements by ReadChild, never from attributes.
    case TPropKind::kTag:
      return;
  }
}

std::string ToText(const TXMLObject& object, const TPropInfo& property, size_t prefixLength) {
  // This reverses SetFromText. Value names lose the prefix's length in bytes, and the zero char
  // gives empty text.
  switch (property.kind) {
    case TPropKind::kString:
      return property.GetString(object);
    case TPropKind::kInteger:
      return std::to_string(property.GetOrdinal(object));
    case TPropKind::kEnumeration:
      if (property.boolean) return property.GetOrdinal(object) ? "1" : "0";
      return std::string(ShortValueName(property, property.GetOrdinal(object), prefixLength));
    case TPropKind::kSet: {
      const auto bits = static_cast<uint32_t>(property.GetOrdinal(object));
      std::string text;
      // Members are written in ordinal order, joined by "," with no blanks, so bits 5 with names
      // "a", "?", "b" give "a,b".
      for (int ordinal = 0; ordinal < 32; ++ordinal) {
        if (!(bits & (uint32_t{1} << ordinal))) continue;
        if (!text.empty()) text += ',';
        text += ShortValueName(property, ordinal, prefixLength);
      }
      return text;
    }
    case TPropKind::kChar: {
      const int64_t c = property.GetOrdinal(object);
      return c ? std::string(1, static_cast<char>(c)) : std::string();
    }
    case TPropKind::kFloat:
      return ShortestDecimalText(property.GetFloat(object));
    case TPropKind::kObject:
    case TPropKind::kTag:
      return {};
  }
  return {};
}

void ResetToDefault(TXMLObject& object, const TPropInfo& property) {
  // These are the values Clear sets; they match what IsDefaultText leaves out, so an omitted
  // attribute reads back as its reset value after a clearing load.
  switch (property.kind) {
    case TPropKind::kString:
      property.SetString(object, std::string());
      return;
    case TPropKind::kInteger:
    case TPropKind::kEnumeration:
    case TPropKind::kSet:
    case TPropKind::kChar:
      property.SetOrdinal(object, 0);
      return;
    case TPropKind::kFloat:
      property.SetFloat(object, 0);
      return;
    case TPropKind::kObject:
    case TPropKind::kTag:
      return;
  }
}

// Default values are left out of the written form.
bool IsDefaultText(const TXMLObject& object, const TPropInfo& property, std::string_view text) {
  // Empty text counts as default for every kind, so an empty string, an empty set and the zero
  // char are never written.
  if (text.empty()) return true;
  switch (property.kind) {
    case TPropKind::kInteger:
    case TPropKind::kFloat:
      return text == "0";
    case TPropKind::kEnumeration:
      // A non-boolean enumeration is default at ordinal 0 whatever its name is.
      return property.boolean ? text == "0" : property.GetOrdinal(object) == 0;
    default:
      return false;
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Release

void TXMLObjectDeleter::operator()(TXMLObject* object) const noexcept {
  // The queue runs through the objects themselves, so releasing needs no memory and works at any
  // point of the process's life.
  thread_local TXMLObject* queue = nullptr;
  // The flag marks that this thread is already draining the queue further up the stack.
  thread_local bool releasing = false;
  if (!object) return;
  // Each object is pushed first; a call made while an outer one is draining (as from a destructor
  // that releases further objects) stops after this, and the outer loop destroys the object, so a
  // deep tree does not deepen the stack.
  object->nextToRelease_ = queue;
  queue = object;
  if (releasing) return;
  releasing = true;
  while (queue) {
    TXMLObject* next = queue;
    queue = next->nextToRelease_;
    // pooled_ chooses the matching way to free: room inside a pool block, or an ordinary delete.
    if (next->pooled_) {
      TXMLObjectPool::Destroy(next);
    } else {
      delete next;
    }
  }
  releasing = false;
}

// ---------------------------------------------------------------------------------------------
// TXMLObjectPool

namespace {

// With 64 KiB blocks and a largest pooled object of 4 KiB, every block holds at least about
// sixteen objects.
constexpr size_t kPoolBlockSize = 64 * 1024;
// The objects of a load that go to the heap before its pool hands out room in blocks.
constexpr size_t kHeapObjectsFirst = 32;
// Larger objects go to the heap: a block holds many.
constexpr size_t kLargestPooled = kPoolBlockSize / 16;
// Before each object: the block it lies in.
constexpr size_t kSlotHeader = TXMLObjectPool::kAlignment;
// The slot header stores one Block pointer, so it must fit within the alignment step that precedes
// each object.
static_assert(sizeof(void*) <= kSlotHeader);

// The mask rounds up to a multiple of kAlignment and works only for a power of two; with an
// alignment of 16, 17 becomes 32 and 32 stays 32.
constexpr size_t RoundUp(size_t size) {
  return (size + TXMLObjectPool::kAlignment - 1) & ~(TXMLObjectPool::kAlignment - 1);
}

// Only one pool per thread is active at a time; pools constructed while one is active stay inert.
thread_local TXMLObjectPool* gPoolInUse = nullptr;

}  // namespace

struct TXMLObjectPool::Block {
  // The objects in the block, and one more while the pool takes room from it. Objects may die on
  // any thread.
  std::atomic<size_t> references{1};

  void Release() noexcept {
    // The caller that drops the last reference destroys the block and frees all 64 KiB at once;
    // room inside a block is never reused.
    if (references.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      this->~Block();
      ::operator delete(static_cast<void*>(this));
    }
  }
  // The block pointer lies in the header just before the object's room; memcpy reads it without
  // alignment or aliasing concerns.
  static Block* Of(void* place) noexcept {
    Block* block = nullptr;
    std::memcpy(&block, static_cast<char*>(place) - kSlotHeader, sizeof block);
    return block;
  }
};

// A pool built while another is active, such as by a Load nested in a load, leaves the outer pool
// in use for both.
TXMLObjectPool::TXMLObjectPool() : inUse_(gPoolInUse == nullptr) {
  if (inUse_) gPoolInUse = this;
}

TXMLObjectPool::~TXMLObjectPool() {
  // An inert pool owns no block and must not clear the thread's active pool.
  if (!inUse_) return;
  gPoolInUse = nullptr;
  // The block stays alive after the pool goes until every object placed in it has been destroyed.
  if (block_ != nullptr) block_->Release();
}

void* TXMLObjectPool::Take(size_t size) {
  TXMLObjectPool* pool = gPoolInUse;
  // Null tells the caller to use the heap: with no active pool, for the first 32 requests of a
  // pool, or above 4 KiB. The count rises only when a pool exists, and it rises for oversized
  // requests too.
  if (pool == nullptr || ++pool->count_ <= kHeapObjectsFirst || size > kLargestPooled) return nullptr;
  // Each object takes the header plus its rounded size; with an alignment of 16, a 100-byte object
  // takes 16 + 112 = 128 bytes.
  const size_t room = kSlotHeader + RoundUp(size);
  // A request that does not fit starts a fresh block, and the pool drops its hold on the old
  // block, which lives on for as long as its objects do.
  if (pool->block_ == nullptr || pool->used_ + room > kPoolBlockSize) {
    Block* fresh = new (::operator new(kPoolBlockSize)) Block;
    if (pool->block_ != nullptr) pool->block_->Release();
    pool->block_ = fresh;
    // Objects start after the Block header, rounded up so that each object stays aligned.
    pool->used_ = RoundUp(sizeof(Block));
  }
  char* slot = reinterpret_cast<char*>(pool->block_) + pool->used_;
  pool->used_ += room;
  std::memcpy(slot, &pool->block_, sizeof pool->block_);
  // Each object holds one reference to its block, which it gives back through Destroy or GiveBack.
  pool->block_->references.fetch_add(1, std::memory_order_relaxed);
  return slot + kSlotHeader;
}

// Drops the reference that this room holds on its block; the room is not handed out again.
void TXMLObjectPool::GiveBack(void* place) noexcept { Block::Of(place)->Release(); }

void TXMLObjectPool::Destroy(TXMLObject* object) noexcept {
  // The room starts where the whole object does, which need not be where its TXMLObject part is.
  void* place = dynamic_cast<void*>(object);
  // The block is read before the destructor runs and released after it, because the release may
  // free the memory the object occupies.
  Block* block = Block::Of(place);
  object->~TXMLObject();
  block->Release();
}

// ---------------------------------------------------------------------------------------------
// TXMLObject

const TClassInfo& TXMLObject::StaticClass() {
  // The root class has no parent and no properties of its own.
  static constinit TClassSlot slot("TXMLObject", nullptr, &Factory<TXMLObject>, {});
  return slot.Get();
}

void TXMLObject::Load(const TXMLTag& source, bool merging) {
  // The pool lives for the whole load, so objects created by the load after the first 32 share
  // blocks.
  TXMLObjectPool pool;
  TXMLObjectReader reader;
  try {
    reader.Load(*this, source, merging);
    reader.Run();
  } catch (...) {
    reader.RestoreAll();
    throw;
  }
}

// A plain Assign keeps the object's current merging flag; Merge always merges.
void TXMLObject::Assign(const TXMLTag& source) { Load(source, merging_); }

void TXMLObject::Assign(const TXMLObject& source) {
  // Copying between objects goes through a tag tree: the source is written out and the tree is
  // loaded.
  TXMLTag copy;
  source.AssignTo(copy);
  Load(copy, merging_);
}

void TXMLObject::Merge(const TXMLTag& source) { Load(source, true); }

void TXMLObject::Merge(const TXMLObject& source) {
  TXMLTag copy;
  source.AssignTo(copy);
  Load(copy, true);
}

void TXMLObject::AssignTo(TXMLTag& target) const {
  TXMLObjectWriter writer;
  writer.Write(*this, target);
  writer.Run();
}

bool TXMLObject::LoadFromFile(std::string_view fileName, std::string_view rootName) {
  TXMLTag document;
  if (!document.LoadFromFile(fileName)) return false;
  // An empty rootName accepts any root element. A mismatch returns false and leaves the object
  // untouched.
  if (!rootName.empty() && !host::AnsiSameText(rootName, document.Name())) return false;
  Assign(document);
  return true;
}

bool TXMLObject::SaveToFile(std::string_view fileName, std::string_view rootName) const {
  // Without a root name nothing is written and false is returned; AsXML and WriteXML do the same.
  if (rootName.empty()) return false;
  TXMLTag document;
  document.SetName(rootName);
  AssignTo(document);
  return document.SaveToFile(fileName);
}

std::string TXMLObject::AsXML(std::string_view rootName) const {
  if (rootName.empty()) return {};
  TXMLTag document;
  document.SetName(rootName);
  AssignTo(document);
  return document.AsXML();
}

bool TXMLObject::WriteXML(TXMLSink& sink, std::string_view rootName) const {
  if (rootName.empty()) return false;
  TXMLTag document;
  document.SetName(rootName);
  AssignTo(document);
  return document.WriteXML(sink);
}

void TXMLObject::Clear() {
  for (const TPropInfo* property : Class().Properties()) {
    // Simple properties are reset first, children are freed next, and Initialize runs last, so
    // what Initialize sets is not reset again.
    if (property->IsSimple()) ResetToDefault(*this, *property);
  }
  FreeChildObjects();
  Initialize();
}

void TXMLObject::FreeChildObjects() {
  for (const TPropInfo* property : Class().Properties()) {
    if (property->kind == TPropKind::kTag) {
      property->SetTag(*this, nullptr);
    } else if (property->kind == TPropKind::kObject) {
      if (property->embedded) {
        // An embedded list is never released; it starts over as a new one would.
        TXMLObject& list = *property->GetObject(*this);
        list.Clear();
        list.sourceColumn_ = 0;
        list.sourceLine_ = 0;
      } else {
        property->SetObject(*this, nullptr);
      }
    }
  }
}

bool TXMLObject::SetPropText(std::string_view name, std::string_view text) {
  const TPropInfo* property = FindProperty(name);
  if (!property || !property->IsSimple()) return false;
  // Only enumerations and sets read their value names with the property's prefix.
  const std::string_view prefix = IsEnumeration(*property) ? EnumPrefixOf(property->lowerName) : "";
  // Changing a list's key property must keep the list's index in step, so the old key is taken
  // before the change and handed to KeyChanged, which removes the item under that key and indexes
  // it under the new one.
  if (list_ != nullptr && property->kind == TPropKind::kString &&
      property->lowerName == list_->IndexedProperty()) {
    // The key the list finds this item by, also where it is a plain member without a setter.
    const std::string old = property->GetString(*this);
    SetFromText(*this, *property, text, prefix);
    KeyChanged(old);
    return true;
  }
  SetFromText(*this, *property, text, prefix);
  return true;
}

std::optional<std::string> TXMLObject::GetPropText(std::string_view name) const {
  const TPropInfo* property = FindProperty(name);
  if (!property || !property->IsSimple()) return std::nullopt;
  // Enumeration and set names come back lowered and without their prefix, as WriteAttribute writes
  // them.
  if (!IsEnumeration(*property)) return ToText(*this, *property, 0);
  return host::AnsiLower(ToText(*this, *property, EnumPrefixOf(property->lowerName).size()));
}

std::string_view TXMLObject::PropNameOf(std::string_view xmlName, bool isElement) const {
  // With no renaming, the same view comes back unchanged; ReadAttribute relies on getting the same
  // pointer.
  if (const TPropInfo* property = Class().FindRenamed(xmlName, isElement)) return property->name;
  return xmlName;
}

std::string_view TXMLObject::XMLNameOf(std::string_view propertyName, bool /*isElement*/) const {
  const TPropInfo* property = FindProperty(propertyName);
  if (property && !property->xmlName.empty()) return property->xmlName;
  return propertyName;
}

std::string_view TXMLObject::EnumPrefixOf(std::string_view propertyName) const {
  const TPropInfo* property = FindProperty(propertyName);
  return property ? property->enumPrefix : std::string_view();
}

bool TXMLObject::CanLoad(const TXMLTag& /*tag*/) const { return true; }

bool TXMLObject::CanSave(const TXMLTag& /*tag*/) const { return true; }

void TXMLObject::ReadAttribute(std::string_view line) {
  // The name is short: a plain walk finds the "=" sooner than a call would.
  size_t equals = 0;
  while (equals < line.size() && line[equals] != '=') ++equals;
  // A line with no "=" is taken whole as the name, with an empty value.
  const std::string_view value =
      equals == line.size() ? std::string_view() : std::string_view(line.data() + equals + 1, line.size() - equals - 1);
  LoweredName attribute(std::string_view(line.data(), equals));
  std::string_view propertyName = PropNameOf(attribute.View(), false);
  std::string renamed;
  // A name answered as it was given is lowered already.
  if (propertyName.data() != attribute.View().data() || propertyName.size() != attribute.View().size()) {
    renamed = LowerName(propertyName);
    propertyName = renamed;
  }
  const TPropInfo* property = FindProperty(propertyName);
  if (!property || !property->IsSimple()) return;
  const std::string_view prefix = IsEnumeration(*property) ? EnumPrefixOf(propertyName) : "";
  SetFromText(*this, *property, value, prefix);
}

void TXMLObject::ReadChild(const TXMLTag& tag, TXMLObjectReader& reader) {
  const TPropInfo* property = FindProperty(PropNameOf(tag.Name(), true));
  if (!property) return;
  // A tag property keeps a copy of the whole element subtree and is created when absent.
  if (property->kind == TPropKind::kTag) {
    TXMLTag* subtree = property->GetTag(*this);
    if (!subtree) {
      property->SetTag(*this, std::make_unique<TXMLTag>());
      subtree = property->GetTag(*this);
    }
    subtree->Assign(tag);
    return;
  }
  if (property->kind != TPropKind::kObject) return;
  TXMLObject* object = property->GetObject(*this);
  bool createdNow = false;
  if (!object) {
    // A missing object is created with this object as its owner; if it refuses the tag, only an
    // object made here is dropped again, and an existing one is left untouched.
    property->SetObject(*this, property->objectClass().Create(this));
    object = property->GetObject(*this);
    createdNow = true;
  }
  if (object->CanLoad(tag)) {
    // This only pushes a frame and reads the attributes; the object's children are read later by
    // Run.
    reader.Load(*object, tag, merging_);
  } else if (createdNow) {
    property->SetObject(*this, nullptr);
  }
}

void TXMLObject::WriteAttributes(TXMLTag& tag) const {
  for (const TPropInfo* property : Class().Properties()) {
    // Attributes come out in the order of the class's property table.
    if (property->IsSimple()) WriteAttribute(property->lowerName, tag);
  }
}

void TXMLObject::WriteAttribute(std::string_view propertyName, TXMLTag& tag) const {
  const TPropInfo* property = FindProperty(propertyName);
  if (!property || !property->IsSimple()) return;
  const bool enumeration = IsEnumeration(*property);
  std::string text = ToText(*this, *property, enumeration ? EnumPrefixOf(propertyName).size() : 0);
  // Default texts are left out; enumeration names are then lowered, and the attribute takes the
  // lowered XML name.
  if (IsDefaultText(*this, *property, text)) return;
  if (enumeration) text = host::AnsiLower(text);
  tag.AddAttribute(LowerName(XMLNameOf(propertyName, false)), text);
}

void TXMLObject::WriteChildren(TXMLTag& tag, TXMLObjectWriter& writer) const {
  for (const TPropInfo* property : Class().Properties()) {
    if (property->kind == TPropKind::kTag) {
      if (const TXMLTag* subtree = property->GetTag(*this)) {
        tag.Children().Add(std::make_unique<TXMLTag>()).Assign(*subtree);
      }
      continue;
    }
    if (property->kind != TPropKind::kObject) continue;
    const TXMLObject* object = property->GetObject(*this);
    if (!object) continue;
    // A list that WritesNothing gets no element at all.
    if (const auto* list = dynamic_cast<const TXMLObjectList*>(object); list && list->WritesNothing()) continue;
    auto child = std::make_unique<TXMLTag>();
    child->SetName(XMLNameOf(property->lowerName, true));
    // CanSave is asked before the child is added, so a refusal leaves no empty element behind.
    if (!object->CanSave(*child)) continue;
    writer.Write(*object, tag.Children().Add(std::move(child)));
  }
}

// ---------------------------------------------------------------------------------------------
// TXMLObjectReader and TXMLObjectWriter

void TXMLObjectReader::Load(TXMLObject& target, const TXMLTag& source, bool merging) {
  // A plain load clears the target before its attributes are read; a merge keeps the values that
  // the source does not name.
  Push(Frame{&target, &source, 0, false, nullptr, nullptr, nullptr}, merging, !merging);
}

void TXMLObjectReader::LoadItem(TXMLObjectList& list, TXMLObjectPtr<> item, const TXMLTag& source,
                                bool merging) {
  TXMLObject* target = item.get();
  // A new item is as Clear leaves it already.
  Push(Frame{target, &source, 0, false, &list, std::move(item), nullptr}, merging, false);
}

void TXMLObjectReader::LoadOwned(TXMLObject& target, std::unique_ptr<TXMLTag> source, bool merging) {
  const TXMLTag* tree = source.get();
  // The frame owns the tag tree so that the tree outlives the reading of its children.
  Push(Frame{&target, tree, 0, false, nullptr, nullptr, std::move(source)}, merging, !merging);
}

void TXMLObjectReader::Push(Frame frame, bool merging, bool clearFirst) {
  TXMLObject& target = *frame.target;
  const TXMLTag& source = *frame.source;
  // The depth of the explicit stack is bounded, and the error carries the offending tag's
  // position.
  if (frames_.size() >= kMaxObjectNesting) {
    throw TXMLParserError("Objects are nested more than " + std::to_string(kMaxObjectNesting) +
                              " levels deep.",
                          {source.Line(), source.Column()});
  }
  // The flag saved here is restored when the frame is popped, or by RestoreAll on failure.
  frame.previousMerging = target.merging_;
  frames_.push_back(std::move(frame));
  target.merging_ = merging;
  target.sourceColumn_ = source.Column();
  target.sourceLine_ = source.Line();
  // Clearing comes before the attributes, so the attributes survive it; children are read later,
  // in Run.
  if (clearFirst) target.Clear();
  for (const std::string_view line : source.Attributes()) target.ReadAttribute(line);
}

void TXMLObjectReader::Run() {
  while (!frames_.empty()) {
    Frame& top = frames_.back();
    const TXMLTagList& children = top.source->Children();
    size_t next = top.nextChild;
    while (next < children.Count() && children.Items(next).Kind() != TXMLTagKind::xtElement) ++next;
    if (next < children.Count()) {
      // The position is advanced before ReadChild, which may push frames and move the frames_
      // storage that `top` refers to.
      top.nextChild = next + 1;
      // ReadChild may push frames; `top` is not used after it.
      top.target->ReadChild(children.Items(next), *this);
      continue;
    }
    // The frame is moved out before the pop so that its item and owned tag outlive it during
    // AcceptItem.
    Frame done = std::move(top);
    frames_.pop_back();
    done.target->merging_ = done.previousMerging;
    // AcceptItem may push a frame of its own (through LoadOwned), which this loop then reads.
    if (done.acceptingList) done.acceptingList->AcceptItem(std::move(done.item), *this);
  }
}

void TXMLObjectReader::RestoreAll() noexcept {
  // Going from innermost to outermost means the outermost saved flag is the last one written.
  // Clearing the frames also releases items not yet accepted and their owned tag trees.
  for (auto frame = frames_.rbegin(); frame != frames_.rend(); ++frame) {
    frame->target->merging_ = frame->previousMerging;
  }
  frames_.clear();
}

void TXMLObjectWriter::Run() {
  while (!pending_.empty()) {
    // Pairs are taken last in, first out; each fills its tag's attributes and then its children,
    // which may queue more pairs.
    const Pending next = pending_.back();
    pending_.pop_back();
    next.target->SetKind(TXMLTagKind::xtElement);
    next.source->WriteAttributes(*next.target);
    next.source->WriteChildren(*next.target, *this);
  }
}

// ---------------------------------------------------------------------------------------------
// TXMLObjectList

// Items by the hash of their upper-cased key, in one open-addressed table of two words per item:
// a list of 100,000 files costs a few megabytes of index, not a map node, a key copy and a vector
// per item. Items with an empty key or without the property are left out: an empty key is looked
// up by a scan. A lookup compares the keys of the items whose hash matches, and puts the matches
// in list order.
struct TXMLObjectList::KeyIndex {
  // The stored hash lets Grow move slots without rehashing keys and lets lookups skip other hashes
  // without reading their keys.
  struct Slot {
    size_t hash;
    TXMLObject* item;  // null: never used; kRemoved: used before
  };
  // A small non-null address that no real item has, so it marks a slot as removed while probe
  // chains still run through it.
  static inline TXMLObject* const kRemoved = reinterpret_cast<TXMLObject*>(alignof(TXMLObject));

  unsigned codePage = 0;  // upper case follows the code page
  std::vector<Slot> slots;  // a power of two in size, at most half in use
  // Removed slots count as used, because only null slots end a probe chain, and the table must
  // keep null slots.
  size_t used = 0;          // slots not empty, removed ones included
  size_t live = 0;

  static size_t HashOf(std::string_view upperKey) { return std::hash<std::string_view>()(upperKey); }

  void Insert(size_t hash, TXMLObject* item) {
    // The table grows before the slot count in use would exceed half; with 16 slots and 8 in use,
    // (8 + 1) * 2 = 18 > 16, so it grows.
    if ((used + 1) * 2 > slots.size()) Grow();
    const size_t mask = slots.size() - 1;
    size_t free = slots.size();
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
      Slot& slot = slots[i];
      // Inserting an item that is already present does nothing, so indexing twice adds no
      // duplicate entry.
      if (slot.item == item) return;
      // The first removed slot on the chain is reused, but the probe continues to a null slot to
      // make sure the item is not further along.
      if (slot.item == kRemoved && free == slots.size()) free = i;
      if (slot.item == nullptr) {
        if (free == slots.size()) {
          free = i;
          ++used;
        }
        break;
      }
    }
    slots[free] = {hash, item};
    ++live;
  }

  void Erase(size_t hash, const TXMLObject* item) {
    if (slots.empty()) return;
    const size_t mask = slots.size() - 1;
    // The slot is marked removed rather than null, so that items placed further along the same
    // chain stay reachable.
    for (size_t i = hash & mask; slots[i].item != nullptr; i = (i + 1) & mask) {
      if (slots[i].item == item) {
        slots[i].item = kRemoved;
        --live;
        return;
      }
    }
  }

  void Grow() {
    size_t size = 16;
    while (size < (live + 1) * 4) size *= 2;
    std::vector<Slot> old = std::exchange(slots, std::vector<Slot>(size, Slot{0, nullptr}));
    // The counts are rebuilt by Insert; since no more than a quarter of the slots become used,
    // Insert does not grow again.
    used = live = 0;
    for (const Slot& slot : old) {
      if (slot.item != nullptr && slot.item != kRemoved) Insert(slot.hash, slot.item);
    }
  }
};

void TXMLObjectList::KeyIndexDeleter::operator()(KeyIndex* index) const noexcept {
  // Deleting here, where KeyIndex is complete, lets the header hold the index through an
  // incomplete type.
  std::default_delete<KeyIndex>()(index);
}

TXMLObjectList::~TXMLObjectList() = default;

size_t TXMLObjectList::Add(TXMLObjectPtr<> item) {
  TXMLObject& added = *item;
  added.list_ = this;
  // Order numbers only increase, which keeps IndexOf's binary search valid after deletions.
  added.listOrder_ = nextOrder_++;
  items_.push_back(std::move(item));
  // The index is kept up to date only once it has been built.
  if (index_) IndexItem(added);
  ItemsChanged();
  return items_.size() - 1;
}

void TXMLObjectList::Delete(size_t index) {
  TXMLObject& item = *items_[index];
  // The item is removed from the index under its current key before it leaves the list.
  if (const std::string* key = KeyOf(item); key && index_) UnindexItem(item, *key);
  item.list_ = nullptr;
  items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
  ItemsChanged();
}

int TXMLObjectList::IndexOf(const TXMLObject& item) const {
  // An item of another list, or of none, is rejected without a search.
  if (item.list_ != this) return -1;
  // Items are only appended, so their order numbers grow along the list.
  const auto at = std::lower_bound(items_.begin(), items_.end(), item.listOrder_,
                                   [](const TXMLObjectPtr<>& existing, size_t order) {
                                     return existing->listOrder_ < order;
                                   });
  // A matching order number found in this list at a different object still counts as not found.
  if (at == items_.end() || at->get() != &item) return -1;
  return static_cast<int>(at - items_.begin());
}

const std::string* TXMLObjectList::KeyOf(const TXMLObject& item) const {
  const TPropInfo* property = item.FindProperty(IndexedProperty());
  if (property == nullptr || property->kind != TPropKind::kString) return nullptr;
  // Points at the item's own string. Items lacking the indexed property, or with a non-string one,
  // have no key.
  return &property->GetString(item);
}

std::string TXMLObjectList::IndexKey(std::string_view key) { return host::AnsiUpper(key); }

void TXMLObjectList::IndexedItems(const std::string& upperKey, std::vector<TXMLObject*>& found) const {
  found.clear();
  // Upper case follows the ANSI code page, so a code page change discards the index and rebuilds
  // it on this lookup.
  const unsigned codePage = host::AnsiCodePage();
  if (!index_ || index_->codePage != codePage) {
    index_.reset(std::make_unique<KeyIndex>().release());
    index_->codePage = codePage;
    for (const TXMLObjectPtr<>& item : items_) IndexItem(*item);
  }
  // No item with a non-empty key has ever been inserted, so nothing can match.
  if (index_->slots.empty()) return;
  const size_t hash = KeyIndex::HashOf(upperKey);
  const size_t mask = index_->slots.size() - 1;
  for (size_t i = hash & mask; index_->slots[i].item != nullptr; i = (i + 1) & mask) {
    const KeyIndex::Slot& slot = index_->slots[i];
    // Equal hashes do not mean equal keys; each candidate's key is upper-cased and compared in
    // full.
    if (slot.hash != hash || slot.item == KeyIndex::kRemoved) continue;
    const std::string* key = KeyOf(*slot.item);
    if (key != nullptr && IndexKey(*key) == upperKey) found.push_back(slot.item);
  }
  // Matches come back in the order the items were added, whatever order the probing found them in.
  std::sort(found.begin(), found.end(), [](const TXMLObject* a, const TXMLObject* b) {
    return a->listOrder_ < b->listOrder_;
  });
}

void TXMLObjectList::IndexItem(TXMLObject& item) const {
  const std::string* key = KeyOf(item);
  // Items with an empty key are left out of the index.
  if (key == nullptr || key->empty()) return;
  index_->Insert(KeyIndex::HashOf(IndexKey(*key)), &item);
}

void TXMLObjectList::UnindexItem(TXMLObject& item, std::string_view key) const {
  if (key.empty()) return;
  index_->Erase(KeyIndex::HashOf(IndexKey(key)), &item);
}

void TXMLObjectList::Rekey(TXMLObject& item, std::string_view oldKey) {
  // Without an index there is nothing to move; ItemsChanged is signalled either way.
  if (index_) {
    UnindexItem(item, oldKey);
    IndexItem(item);
  }
  ItemsChanged();
}

void TXMLObject::KeyChanged(std::string_view oldKey) {
  if (list_ != nullptr) list_->Rekey(*this, oldKey);
}

int TXMLObjectList::Remove(const TXMLObject& item) {
  // Returns the position the item had, or -1 when it was not in the list.
  const int index = IndexOf(item);
  if (index >= 0) Delete(static_cast<size_t>(index));
  return index;
}

TXMLObject* TXMLObjectList::FindSame(const TXMLObject& item) const {
  // A list allowing duplicates treats no two items as the same, so every read item is added.
  if (AllowDuplicates) return nullptr;
  // When same items must share a key, only items with that key are compared, through the index;
  // otherwise every item is tested in list order.
  if (const std::string* key = KeyOf(item); key && SameItemsShareKey()) {
    return FindFirstByKey(*key, [&](const TXMLObject& existing) { return SameItem(item, existing); });
  }
  for (const TXMLObjectPtr<>& existing : items_) {
    if (SameItem(item, *existing)) return existing.get();
  }
  return nullptr;
}

TXMLObject* TXMLObjectList::FindByProp(std::string_view propertyName, std::string_view value,
                                       bool caseSensitive) const {
  // A lookup on the indexed property goes through the index without regard to case; a
  // case-sensitive lookup then filters those matches by exact key. An empty value is never
  // indexed, so it scans instead.
  if (!value.empty() && host::AnsiSameText(propertyName, IndexedProperty())) {
    return FindFirstByKey(value, [&](const TXMLObject& item) {
      return !caseSensitive || *KeyOf(item) == value;
    });
  }
  std::optional<int32_t> number;
  bool numberRead = false;
  for (const TXMLObjectPtr<>& item : items_) {
    const TPropInfo* property = item->FindProperty(propertyName);
    if (!property) continue;
    if (property->kind == TPropKind::kInteger) {
      // The value is parsed once, on the first integer property met; a value that is no integer
      // matches no integer property.
      if (!numberRead) {
        number = ParseInteger(value);
        numberRead = true;
      }
      if (number && property->GetOrdinal(*item) == *number) return item.get();
    } else if (property->kind == TPropKind::kString) {
      const std::string& text = property->GetString(*item);
      if (caseSensitive ? text == value : host::AnsiSameText(text, value)) return item.get();
    }
  }
  return nullptr;
}

TXMLObject* TXMLObjectList::FindByID(std::string_view id) const { return FindByProp("ID", id, false); }

void TXMLObjectList::Clear() {
  // The base Clear resets this list's own properties first; the index and the items go after it.
  TXMLObject::Clear();
  index_.reset();
  items_.clear();
  ItemsChanged();
}

const TClassInfo* TXMLObjectList::ItemClassFor(std::string_view elementName) const {
  const TListItemInfo& item = Class().ListItem();
  // Each list class names one item class and its element name; the element must match exactly,
  // including case.
  if (item.itemClass && elementName == item.element) return &item.itemClass();
  return nullptr;
}

std::string TXMLObjectList::ElementNameFor(const TClassInfo& itemClass) const {
  const TListItemInfo& item = Class().ListItem();
  if (item.itemClass && &item.itemClass() == &itemClass) return std::string(item.element);
  return {};
}

// By default no two items are the same, so FindSame finds nothing.
bool TXMLObjectList::SameItem(const TXMLObject& /*a*/, const TXMLObject& /*b*/) const { return false; }

void TXMLObjectList::ReadChild(const TXMLTag& tag, TXMLObjectReader& reader) {
  // Elements that name no item class are ignored.
  const TClassInfo* itemClass = ItemClassFor(tag.Name());
  if (!itemClass) return;
  TXMLObjectPtr<> item = itemClass->Create(this);
  // An item refused by CanLoad is dropped unread.
  if (!item->CanLoad(tag)) return;
  // The item is read in a frame of its own with the list's merging flag and reaches AcceptItem
  // only after all of its children are read, so FindSame sees its whole content.
  reader.LoadItem(*this, std::move(item), tag, Merging());
}

void TXMLObjectList::AcceptItem(TXMLObjectPtr<> item, TXMLObjectReader& reader) {
  // An item equal to one already listed does not join the list: its content is written to a tag
  // tree and loaded onto the existing item with that item's own merging flag.
  if (TXMLObject* same = FindSame(*item)) {
    // The same item keeps its place and takes the new one's content.
    auto content = std::make_unique<TXMLTag>();
    item->AssignTo(*content);
    item.reset();
    reader.LoadOwned(*same, std::move(content), same->Merging());
    return;
  }
  Add(std::move(item));
}

void TXMLObjectList::WriteChildren(TXMLTag& tag, TXMLObjectWriter& writer) const {
  for (const TXMLObjectPtr<>& item : items_) {
    // Items are written in list order; nested lists that write nothing, items whose class has no
    // element name, and items that refuse CanSave are skipped.
    if (const auto* list = dynamic_cast<const TXMLObjectList*>(item.get()); list && list->WritesNothing()) continue;
    const std::string element = ElementNameFor(item->Class());
    if (element.empty()) continue;
    auto child = std::make_unique<TXMLTag>();
    child->SetName(element);
    if (!item->CanSave(*child)) continue;
    writer.Write(*item, tag.Children().Add(std::move(child)));
  }
}

// ---------------------------------------------------------------------------------------------
// TXMLParamList

const TClassInfo& TXMLParamList::DefaultItemClass() const { return TXMLObject::StaticClass(); }

TXMLObject* TXMLParamList::FindByName(std::string_view name) const {
  // Names match without regard to case.
  return FindByProp("Name", name, false);
}

void TXMLParamList::SetValue(std::string_view name, std::string_view value) {
  // A name matching an existing item without regard to case updates that item.
  TXMLObject* item = FindByProp("Name", name, false);
  if (!item) {
    // Named before it joins the list, so that the list finds it by its name.
    TXMLObjectPtr<> created = DefaultItemClass().Create(this);
    // Naming before Add lets Add index the item under its key.
    created->SetPropText("Name", name);
    item = created.get();
    Add(std::move(created));
  }
  // The name is set again with the casing given here, which may differ from the stored one.
  item->SetPropText("Name", name);
  item->SetPropText("Value", value);
}

}  // namespace tessaly

// XML-bound persistent objects: the base classes that give every database class its XML form.
//
// An object is written as one element: its simple published properties become attributes (in the
// sorted property order, values at their defaults left out), its object properties become child
// elements named after the properties, and a list's items become child elements whose names select
// the item class. Reading applies attributes and child elements by the same declarations; names
// that match no property are ignored, texts that are not numbers read as 0. Loading either replaces
// an object's content (Assign) or merges into it (Merge): a merge clears nothing, and a list that
// does not allow duplicates replaces a same item in place instead of appending it.
//
// Reading, writing, copying and releasing never recurse: nested objects are handled with explicit
// work lists. Objects nest at most kMaxObjectNesting levels (the object itself counts as the first,
// and a list and each of its items count one each): a deeper element raises TXMLParserError
// "Objects are nested more than 1000 levels deep." with the element's line and position, so that a
// hostile document is refused instead of filling memory and every walk over the tree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "database/XMLReflection.h"
#include "database/XMLTag.h"

namespace tessaly {

class TXMLObjectReader;
class TXMLObjectWriter;

// Room for the objects that one load creates. A document of a hundred thousand items would
// otherwise cost a heap allocation per item on reading and a release per item, with the heap's own
// bookkeeping, on destruction. While a pool is in use on a thread (the outermost load there makes
// one), objects after the first few take their room from blocks shared by many objects; a block is
// released with the last object in it, so every object keeps its own lifetime and may outlive the
// load, the document and the object that loaded it. Small loads, and objects made outside a load,
// stay on the heap: a block is not kept alive by one object.
class TXMLObjectPool {
 public:
  // Becomes the thread's pool unless the thread has one already.
  TXMLObjectPool();
  ~TXMLObjectPool();
  TXMLObjectPool(const TXMLObjectPool&) = delete;
  TXMLObjectPool& operator=(const TXMLObjectPool&) = delete;

  // Objects aligned to no more than this may lie in a block.
  static constexpr size_t kAlignment = 8;
  // Room for an object of `size` bytes from the thread's pool; null when the object goes to the
  // heap.
  static void* Take(size_t size);
  // Gives back room whose object could not be made.
  static void GiveBack(void* place) noexcept;
  // Destroys an object made in such room and releases the room.
  static void Destroy(TXMLObject* object) noexcept;

 private:
  struct Block;
  bool inUse_;
  Block* block_ = nullptr;
  size_t used_ = 0;   // bytes of `block_` taken
  size_t count_ = 0;  // objects made during the pool's use
};

// The deepest nesting of objects a document may give: a feature 499 levels below the top of a
// project (each level a list and a feature). Projects nest features a few levels deep.
inline constexpr size_t kMaxObjectNesting = 1000;

// The base of every persistent class.
class TXMLObject {
 public:
  explicit TXMLObject(TXMLObject* owner = nullptr) : owner_(owner) {}
  TXMLObject(const TXMLObject&) = delete;
  TXMLObject& operator=(const TXMLObject&) = delete;
  virtual ~TXMLObject() = default;

  static const TClassInfo& StaticClass();
  virtual const TClassInfo& Class() const { return StaticClass(); }

  // The virtual constructor: a new object of class T with its owner, initialised. Every object that
  // a class description creates comes from here.
  template <class T>
  static TXMLObjectPtr<T> Create(TXMLObject* owner) {
    static_assert(std::is_base_of_v<TXMLObject, T>);
    TXMLObjectPtr<T> object(Construct<T>(owner));
    static_cast<TXMLObject&>(*object).Initialize();
    return object;
  }
  template <class T>
  static TXMLObjectPtr<> Factory(TXMLObject* owner) {
    return Create<T>(owner);
  }

  // The object that created this one (its holder or the list it is an item of); not owned.
  TXMLObject* Owner() const { return owner_; }
  // True only while a merge loads this object.
  bool Merging() const { return merging_; }
  // Where the element this object was last loaded from started (0 when it was the root).
  int32_t SourceColumn() const { return sourceColumn_; }
  int32_t SourceLine() const { return sourceLine_; }

  // Replaces the content by the element `source`.
  void Assign(const TXMLTag& source);
  // Becomes a copy of `source` through its XML form: only what `source` would write is copied.
  void Assign(const TXMLObject& source);
  // Loads `source` on top of the content: nothing is cleared first.
  void Merge(const TXMLTag& source);
  void Merge(const TXMLObject& source);
  // Writes the object into `target`: attributes and children are appended to what it holds; the
  // target's name is the caller's business.
  void AssignTo(TXMLTag& target) const;

  // Loads the document in a file (a Windows path). False when the file cannot be read or when
  // `rootName` is not empty and differs from the document's root; parser errors propagate.
  bool LoadFromFile(std::string_view fileName, std::string_view rootName);
  // Saves the object as a document with the root `rootName`; false for an empty root name or when
  // the file cannot be written.
  bool SaveToFile(std::string_view fileName, std::string_view rootName) const;
  // The text SaveToFile writes.
  std::string AsXML(std::string_view rootName) const;
  // The same text handed to `sink` in pieces; false for an empty root name or when the sink
  // refused a piece.
  bool WriteXML(TXMLSink& sink, std::string_view rootName) const;

  // Resets every published property: texts empty, numbers 0, enumerations their first value, sets
  // empty, optional objects and subtrees released, lists emptied; then Initialize.
  virtual void Clear();

  // Properties by name, as the XML form sees them.
  const TPropInfo* FindProperty(std::string_view name) const { return Class().FindProperty(name); }
  // Sets a simple property from text as an attribute would; false when there is no such property.
  bool SetPropText(std::string_view name, std::string_view text);
  // A simple property as text, as it would be written (also when it is the default); empty when
  // there is no such property.
  std::optional<std::string> GetPropText(std::string_view name) const;

  // The property that an attribute or element name stands for (the name itself by default, or the
  // property declared with that XML name). The answer is a view of `xmlName` or of text that lives
  // as long as the class description (as the next two answers are): reading an attribute asks
  // these for every attribute of every element, and a copy each time would cost more than the rest.
  virtual std::string_view PropNameOf(std::string_view xmlName, bool isElement) const;
  // The attribute or element name of a property (the name itself unless declared otherwise).
  virtual std::string_view XMLNameOf(std::string_view propertyName, bool isElement) const;
  // The prefix of a property's enumeration value names, left out of the written names.
  virtual std::string_view EnumPrefixOf(std::string_view propertyName) const;
  // Whether this object takes the element `tag` when loading (true by default).
  virtual bool CanLoad(const TXMLTag& tag) const;
  // Whether this object is written into the element `tag` (true by default).
  virtual bool CanSave(const TXMLTag& tag) const;

 protected:
  // Applies one attribute line "name=value".
  virtual void ReadAttribute(std::string_view line);
  // Applies one child element. Nested objects are loaded through `reader`, which reads their own
  // children once this call has returned.
  virtual void ReadChild(const TXMLTag& tag, TXMLObjectReader& reader);
  // Writes every simple property as an attribute, in the sorted order.
  virtual void WriteAttributes(TXMLTag& tag) const;
  // Writes one simple property (named in lower case); default values write nothing.
  virtual void WriteAttribute(std::string_view propertyName, TXMLTag& tag) const;
  // Writes the object properties as child elements. Nested objects are written through `writer`.
  virtual void WriteChildren(TXMLTag& tag, TXMLObjectWriter& writer) const;
  // Run at the end of Create and of Clear.
  virtual void Initialize() {}
  // Releases optional objects and subtrees and empties embedded lists.
  void FreeChildObjects();
  // Called by the setter of the property that the list holding this object finds its items by
  // (see TXMLObjectList::IndexedProperty), after the value changed from `oldKey`.
  void KeyChanged(std::string_view oldKey);
  // Such a setter: sets `field` to `value` and tells the list.
  void SetKey(std::string& field, std::string value) {
    if (field == value) return;
    std::string old = std::move(field);
    field = std::move(value);
    KeyChanged(old);
  }

 private:
  friend class TXMLObjectList;
  friend class TXMLObjectReader;
  friend class TXMLObjectWriter;
  friend struct TXMLObjectDeleter;
  friend class TXMLObjectPool;

  template <class T>
  static T* Construct(TXMLObject* owner) {
    if constexpr (alignof(T) <= TXMLObjectPool::kAlignment) {
      if (void* place = TXMLObjectPool::Take(sizeof(T))) {
        T* object = nullptr;
        try {
          object = new (place) T(owner);
        } catch (...) {
          TXMLObjectPool::GiveBack(place);
          throw;
        }
        static_cast<TXMLObject*>(object)->pooled_ = true;
        return object;
      }
    }
    return new T(owner);
  }

  void Load(const TXMLTag& source, bool merging);

  TXMLObject* owner_ = nullptr;
  bool merging_ = false;
  bool pooled_ = false;  // made in a pool's room
  int32_t sourceColumn_ = 0;
  int32_t sourceLine_ = 0;
  TXMLObject* nextToRelease_ = nullptr;  // the deleter's queue
  TXMLObjectList* list_ = nullptr;       // the list this object is an item of
  size_t listOrder_ = 0;                 // grows along the list: items are only ever appended
};

// Loads nested objects in document order without recursion. ReadChild hands it the objects to load.
class TXMLObjectReader {
 public:
  // Loads `target` from `source`: at once its attributes, and its child elements after the
  // current ReadChild has returned, before the caller's next child element.
  void Load(TXMLObject& target, const TXMLTag& source, bool merging);
  // The same for a new item of `list`, which the list accepts once it is completely loaded.
  void LoadItem(TXMLObjectList& list, TXMLObjectPtr<> item, const TXMLTag& source, bool merging);
  // Loads `target` from a tree that the reader keeps until the load is done.
  void LoadOwned(TXMLObject& target, std::unique_ptr<TXMLTag> source, bool merging);

 private:
  friend class TXMLObject;

  struct Frame {
    TXMLObject* target;
    const TXMLTag* source;
    size_t nextChild;
    bool previousMerging;
    TXMLObjectList* acceptingList;  // receives `item` when the frame is done
    TXMLObjectPtr<> item;
    std::unique_ptr<TXMLTag> ownedSource;
  };

  void Push(Frame frame, bool merging, bool clearFirst);
  void Run();
  void RestoreAll() noexcept;

  std::vector<Frame> frames_;
};

// Writes nested objects without recursion. WriteChildren hands it the objects to write.
class TXMLObjectWriter {
 public:
  // Writes `source` into `target`, which is already in its place in the tree.
  void Write(const TXMLObject& source, TXMLTag& target) { pending_.push_back({&source, &target}); }

 private:
  friend class TXMLObject;

  struct Pending {
    const TXMLObject* source;
    TXMLTag* target;
  };
  void Run();

  std::vector<Pending> pending_;
};

// An owned, ordered list of persistent objects, written as one child element per item.
class TXMLObjectList : public TXMLObject {
 public:
  explicit TXMLObjectList(TXMLObject* owner) : TXMLObject(owner) {}
  ~TXMLObjectList() override;

  TESSALY_PUBLISHED(TXMLObjectList, TXMLObject)

 public:
  // When false, a loaded item that SameItem matches with an existing one replaces it in place.
  bool AllowDuplicates = true;

  size_t Count() const { return items_.size(); }
  bool Empty() const { return items_.empty(); }
  // Whether the list writes no child elements: it has no items and holds nothing else to write.
  virtual bool WritesNothing() const { return items_.empty(); }
  TXMLObject& Items(size_t index) const { return *items_[index]; }
  // Appends `item` and answers its index.
  size_t Add(TXMLObjectPtr<> item);
  // Releases the item at `index` and removes it.
  void Delete(size_t index);
  // The index of `item`, or -1.
  int IndexOf(const TXMLObject& item) const;
  // Releases `item` when it is in the list; its former index, or -1.
  int Remove(const TXMLObject& item);
  // The first item that SameItem matches with `item`; always none while duplicates are allowed.
  TXMLObject* FindSame(const TXMLObject& item) const;
  // The first item whose property equals `value`. Integer properties compare as numbers (the value
  // must read as one), string properties as texts; other kinds and items without the property never
  // match.
  TXMLObject* FindByProp(std::string_view propertyName, std::string_view value,
                         bool caseSensitive) const;
  // The first item whose ID equals `id` without regard to case.
  TXMLObject* FindByID(std::string_view id) const;

  // The property (in lower case) that items are looked up by, without regard to case; "id" by
  // default. Lookups by it go through an index made on the first lookup and kept up to date as
  // items are added, deleted or renamed (the property's setter calls KeyChanged), so a lookup
  // costs the same in a list of 100,000 items as in a list of ten.
  virtual std::string_view IndexedProperty() const { return "id"; }
  // The first item, in list order, whose indexed property equals `key` without regard to case and
  // that `accept` takes. `accept` may change the list (a condition that sets a variable).
  template <class Accept>
  TXMLObject* FindFirstByKey(std::string_view key, Accept accept) const {
    if (key.empty()) {
      for (size_t i = 0; i < items_.size(); ++i) {
        TXMLObject& item = *items_[i];
        if (const std::string* itemKey = KeyOf(item); itemKey && itemKey->empty() && accept(item)) {
          return &item;
        }
      }
      return nullptr;
    }
    const std::string upper = IndexKey(key);
    std::vector<TXMLObject*> candidates;
    for (size_t i = 0;; ++i) {
      IndexedItems(upper, candidates);  // again each time: `accept` may have changed the list
      if (i >= candidates.size()) return nullptr;
      TXMLObject& item = *candidates[i];
      if (accept(item)) return &item;
    }
  }

  void Clear() override;

  // The item class of an element name, and the element name of an item class; by default the
  // pair declared with TESSALY_PUBLISHED_LIST, compared exactly.
  virtual const TClassInfo* ItemClassFor(std::string_view elementName) const;
  virtual std::string ElementNameFor(const TClassInfo& itemClass) const;
  // Whether two items stand for the same thing (false by default).
  virtual bool SameItem(const TXMLObject& a, const TXMLObject& b) const;
  // Whether SameItem holds only for items whose indexed properties are equal, so that FindSame
  // need only look at those.
  virtual bool SameItemsShareKey() const { return false; }

 protected:
  void ReadChild(const TXMLTag& tag, TXMLObjectReader& reader) override;
  void WriteChildren(TXMLTag& tag, TXMLObjectWriter& writer) const override;
  // Called after an item was added or deleted, the list was cleared, or an item's indexed
  // property changed: for lists that keep lookups over more than their own items.
  virtual void ItemsChanged() {}

 private:
  friend class TXMLObjectReader;
  // Takes a loaded item: replaces a same item in place, or appends it.
  void AcceptItem(TXMLObjectPtr<> item, TXMLObjectReader& reader);

  friend class TXMLObject;
  struct KeyIndex;
  struct KeyIndexDeleter {
    void operator()(KeyIndex* index) const noexcept;
  };
  // The indexed property of an item; null when the item has none.
  const std::string* KeyOf(const TXMLObject& item) const;
  // A key as the index holds it: upper-cased by the code page's rules.
  static std::string IndexKey(std::string_view key);
  // The items whose key is `upperKey` (not empty), in list order, into `items`.
  void IndexedItems(const std::string& upperKey, std::vector<TXMLObject*>& items) const;
  void IndexItem(TXMLObject& item) const;
  void UnindexItem(TXMLObject& item, std::string_view key) const;
  void Rekey(TXMLObject& item, std::string_view oldKey);

  std::vector<TXMLObjectPtr<>> items_;
  size_t nextOrder_ = 1;
  mutable std::unique_ptr<KeyIndex, KeyIndexDeleter> index_;  // made by the first lookup
};

// A list of named values.
class TXMLParamList : public TXMLObjectList {
 public:
  using TXMLObjectList::TXMLObjectList;

  TESSALY_PUBLISHED(TXMLParamList, TXMLObjectList)

 public:
  std::string_view IndexedProperty() const override { return "name"; }
  // The class of the items SetValue creates.
  virtual const TClassInfo& DefaultItemClass() const;
  // The first item whose Name equals `name` without regard to case.
  virtual TXMLObject* FindByName(std::string_view name) const;
  // Sets Name and Value of the first item named `name`, appending a new item when there is none.
  void SetValue(std::string_view name, std::string_view value);
};

// Typed access to the items of the list class TList, whose items are of class TItem (or derived
// from it), and iteration over them. TList derives from TBase and from this class:
//   class TxoFiles : public TXMLObjectList, public TXMLItemList<TxoFiles, TxoFile> { ... };
// This class is a second base beside the list's base rather than a class between the two: a
// polymorphic class in between would bring a virtual table, type information and destructors of its
// own for every list class. TESSALY_PUBLISHED_LIST makes the typed members the list's own.
template <class TList, class TItem, class TBase = TXMLObjectList>
class TXMLItemList {
 public:
  using ItemType = TItem;
  using ListBase = TBase;
  using ItemAccess = TXMLItemList;

  TItem& Items(size_t index) const { return static_cast<TItem&>(List().Items(index)); }
  // Appends a new, empty item and answers it.
  TItem& Add() {
    TBase& list = List();
    return static_cast<TItem&>(list.Items(list.Add(TXMLObject::Create<TItem>(&list))));
  }
  TItem* FindByID(std::string_view id) const { return static_cast<TItem*>(List().FindByID(id)); }

  class Iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = TItem;
    using difference_type = std::ptrdiff_t;
    using pointer = TItem*;
    using reference = TItem&;
    Iterator() = default;
    Iterator(const TXMLItemList* list, size_t index) : list_(list), index_(index) {}
    TItem& operator*() const { return list_->Items(index_); }
    TItem* operator->() const { return &list_->Items(index_); }
    Iterator& operator++() {
      ++index_;
      return *this;
    }
    Iterator operator++(int) {
      Iterator before = *this;
      ++index_;
      return before;
    }
    bool operator==(const Iterator& other) const { return index_ == other.index_; }

   private:
    const TXMLItemList* list_ = nullptr;
    size_t index_ = 0;
  };
  Iterator begin() const { return Iterator(this, 0); }
  Iterator end() const { return Iterator(this, List().Count()); }

 private:
  const TBase& List() const {
    static_assert(std::is_base_of_v<TBase, TList> && std::is_base_of_v<TXMLItemList, TList>,
                  "the list class derives from its base list and from its TXMLItemList");
    return static_cast<const TList&>(*this);
  }
  TBase& List() { return const_cast<TBase&>(std::as_const(*this).List()); }
};

}  // namespace tessaly

// Published properties: what a persistent class tells the XML binding about its data.
//
// Every persistent class declares its published properties once, inside the class, with
// TESSALY_PUBLISHED (or TESSALY_PUBLISHED_LIST for a list class):
//
//   class TxoReg : public TxoActionObject {
//    public:
//     std::string Key;
//     TxoRegType ParamType = TxoRegType::rtStr;
//     TESSALY_PUBLISHED(TxoReg, TxoActionObject,
//                       Prop<&Self::Key>("Key"),
//                       Prop<&Self::ParamType>("ParamType").Xml("type"))
//   };
//
// A property names a data member (or a const getter and, after it, a setter). Its kind follows from
// the member's type: std::string, int32_t, bool, char, double, an enumeration with value names (see
// XMLEnumNames below), a TSet of such an enumeration, an embedded list (a TXMLObjectList member,
// always present), an optional object (TXMLObjectPtr<T>, empty until an element supplies it) or a
// raw subtree (std::unique_ptr<TXMLTag>). `.Xml(name)` gives the attribute or element name when it
// differs from the property name; `.Prefix(text)` gives the enumeration prefix that the written
// value names leave out. The binding (XMLObject.h) reads, writes, copies and merges from these
// declarations alone; no class writes XML code of its own. The declarations are constants: the
// properties of one value type share their accessors, and each property adds only its member.
//
// The value names of an enumeration are declared beside it as a function found by argument-
// dependent lookup, one name per ordinal:
//
//   enum class TxoShowCmd : uint8_t { scNormal, scMin, scMax, scHide };
//   inline std::span<const std::string_view> XMLEnumNames(TxoShowCmd) {
//     static constexpr std::string_view kNames[] = {"scNormal", "scMin", "scMax", "scHide"};
//     return kNames;
//   }
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace tessaly {

class TXMLObject;
class TXMLObjectList;
class TXMLTag;
class TClassInfo;

// Releases a persistent object. Objects released while another release is under way wait in a
// queue, so a tree of any depth dies in a loop instead of a recursion as deep as the tree.
struct TXMLObjectDeleter {
  void operator()(TXMLObject* object) const noexcept;
};

// The owning pointer of every persistent object.
template <class T = TXMLObject>
using TXMLObjectPtr = std::unique_ptr<T, TXMLObjectDeleter>;

// A set of members of an enumeration with at most 32 values.
template <class E>
class TSet {
 public:
  constexpr TSet() = default;
  constexpr TSet(std::initializer_list<E> members) {
    for (E member : members) Include(member);
  }
  static constexpr TSet FromBits(uint32_t bits) {
    TSet set;
    set.bits_ = bits;
    return set;
  }

  constexpr bool Has(E member) const { return (bits_ & Bit(member)) != 0; }
  constexpr void Include(E member) { bits_ |= Bit(member); }
  constexpr void Exclude(E member) { bits_ &= ~Bit(member); }
  constexpr bool Empty() const { return bits_ == 0; }
  constexpr uint32_t Bits() const { return bits_; }
  constexpr bool operator==(const TSet&) const = default;

 private:
  static constexpr uint32_t Bit(E member) { return uint32_t{1} << static_cast<unsigned>(member); }
  uint32_t bits_ = 0;
};

enum class TPropKind : uint8_t {
  kString,
  kInteger,      // 32-bit signed
  kEnumeration,  // Boolean included: the enumeration False, True
  kSet,
  kChar,
  kFloat,
  kObject,  // a persistent object: an embedded list or an optional object
  kTag,     // a raw XML subtree
};

// What the binding knows about one type of property value: its kind and how to read and write it.
// One description serves every property of that type; the accessors take the property's `member`
// (see TPropDecl) to find the value in an object. Only the accessors of the kind are set.
struct TPropType {
  struct StringAccess {
    const std::string& (*get)(const TXMLObject&, const void* member);
    void (*set)(TXMLObject&, const void* member, std::string);
  };
  // Integers, enumeration ordinals, the bits of sets and characters.
  struct OrdinalAccess {
    int64_t (*get)(const TXMLObject&, const void* member);
    void (*set)(TXMLObject&, const void* member, int64_t);
  };
  struct FloatAccess {
    double (*get)(const TXMLObject&, const void* member);
    void (*set)(TXMLObject&, const void* member, double);
  };
  struct ObjectAccess {
    TXMLObject* (*get)(const TXMLObject&, const void* member);
    void (*set)(TXMLObject&, const void* member, TXMLObjectPtr<>);  // none for embedded objects
  };
  struct TagAccess {
    TXMLTag* (*get)(const TXMLObject&, const void* member);
    void (*set)(TXMLObject&, const void* member, std::unique_ptr<TXMLTag>);
  };

  TPropKind kind = TPropKind::kString;
  bool boolean = false;
  bool embedded = false;  // an object that is part of its holder and always exists
  std::span<const std::string_view> (*valueNames)() = nullptr;  // enumerations and sets
  const TClassInfo& (*objectClass)() = nullptr;  // the declared class of an object property
  union {
    StringAccess string;
    OrdinalAccess ordinal;
    FloatAccess floating;
    ObjectAccess object;
    TagAccess tag;
  } access{};
};

// One published property as its class declares it (with Prop, below): a constant.
struct TPropDecl {
  const char* name = nullptr;
  const char* xmlName = nullptr;     // the attribute or element name when it differs from `name`
  const char* enumPrefix = nullptr;  // left out of the written value names
  const TPropType* type = nullptr;
  const void* member = nullptr;  // what the type's accessors reach the value through

  constexpr TPropDecl Xml(const char* elementOrAttributeName) const {
    TPropDecl copy = *this;
    copy.xmlName = elementOrAttributeName;
    return copy;
  }
  constexpr TPropDecl Prefix(const char* prefix) const {
    TPropDecl copy = *this;
    copy.enumPrefix = prefix;
    return copy;
  }
};

// One published property of a class description: its names, its kind and how to reach its value
// in an object.
struct TPropInfo {
  explicit TPropInfo(const TPropDecl& decl);

  std::string_view name;
  TPropKind kind = TPropKind::kString;
  std::string_view xmlName;     // the attribute or element name when it differs from `name`
  std::string_view enumPrefix;  // left out of the written value names
  std::span<const std::string_view> valueNames;  // enumerations and sets, by ordinal
  bool boolean = false;
  bool embedded = false;  // an object that is part of its holder and always exists
  const TClassInfo& (*objectClass)() = nullptr;  // the declared class of an object property
  std::string lowerName;  // `name` in lower case

  // Accessors; each is for the kinds its name says (ordinals: integers, enumerations, sets and
  // characters).
  const std::string& GetString(const TXMLObject& object) const {
    return type_->access.string.get(object, member_);
  }
  void SetString(TXMLObject& object, std::string value) const {
    type_->access.string.set(object, member_, std::move(value));
  }
  int64_t GetOrdinal(const TXMLObject& object) const {
    return type_->access.ordinal.get(object, member_);
  }
  void SetOrdinal(TXMLObject& object, int64_t value) const {
    type_->access.ordinal.set(object, member_, value);
  }
  double GetFloat(const TXMLObject& object) const {
    return type_->access.floating.get(object, member_);
  }
  void SetFloat(TXMLObject& object, double value) const {
    type_->access.floating.set(object, member_, value);
  }
  TXMLObject* GetObject(const TXMLObject& object) const {
    return type_->access.object.get(object, member_);
  }
  // Not for embedded objects.
  void SetObject(TXMLObject& object, TXMLObjectPtr<> value) const {
    type_->access.object.set(object, member_, std::move(value));
  }
  TXMLTag* GetTag(const TXMLObject& object) const { return type_->access.tag.get(object, member_); }
  void SetTag(TXMLObject& object, std::unique_ptr<TXMLTag> value) const {
    type_->access.tag.set(object, member_, std::move(value));
  }

  // Attributes hold simple properties; objects and subtrees are child elements.
  bool IsSimple() const { return kind != TPropKind::kObject && kind != TPropKind::kTag; }

 private:
  const TPropType* type_;
  const void* member_;
};

// The item element and item class of a list class.
struct TListItemInfo {
  std::string_view element;
  const TClassInfo& (*itemClass)() = nullptr;
};

// The run-time description of one persistent class: its name, its base, its virtual constructor
// and its published properties, inherited ones included.
class TClassInfo {
 public:
  using Factory = TXMLObjectPtr<> (*)(TXMLObject* owner);

  TClassInfo(std::string_view name, const TClassInfo* parent, Factory factory,
             std::span<const TPropDecl> properties, TListItemInfo listItem = {});
  TClassInfo(const TClassInfo&) = delete;
  TClassInfo& operator=(const TClassInfo&) = delete;

  std::string_view Name() const { return name_; }
  const TClassInfo* Parent() const { return parent_; }
  bool InheritsFrom(const TClassInfo& ancestor) const;
  // The virtual constructor: a new object of this class with its owner.
  TXMLObjectPtr<> Create(TXMLObject* owner) const;

  // Every published property, sorted by name with letters folded to one case (a name before the
  // longer names it begins). This is the order of written attributes and child elements.
  const std::vector<const TPropInfo*>& Properties() const { return sorted_; }
  // The property of that name, without regard to case; null when the class has none.
  const TPropInfo* FindProperty(std::string_view name) const;
  // The property whose declared XML name is `xmlName` (without regard to case), among attributes
  // or among elements; null when no property is renamed so.
  const TPropInfo* FindRenamed(std::string_view xmlName, bool element) const;

  // For list classes: the one element name and class of their items.
  const TListItemInfo& ListItem() const { return listItem_; }

 private:
  std::string_view name_;
  const TClassInfo* parent_;
  Factory factory_;
  std::vector<TPropInfo> own_;
  std::vector<const TPropInfo*> sorted_;
  std::vector<const TPropInfo*> byLowerName_;  // sorted by lowerName, byte by byte
  std::vector<const TPropInfo*> renamed_;
  TListItemInfo listItem_;
};

// Where a class keeps its description: the constants it is made of, and the description itself once
// made. Every class has one, constant-initialised, in its StaticClass; the description is made on
// first use, by code all classes share, and lives until the process ends.
class TClassSlot {
 public:
  constexpr TClassSlot(std::string_view name, const TClassInfo& (*parent)(),
                       TClassInfo::Factory factory, std::span<const TPropDecl> properties,
                       TListItemInfo listItem = {})
      : name_(name), parent_(parent), factory_(factory), properties_(properties),
        listItem_(listItem) {}
  TClassSlot(const TClassSlot&) = delete;
  TClassSlot& operator=(const TClassSlot&) = delete;

  const TClassInfo& Get() {
    const TClassInfo* info = info_.load(std::memory_order_acquire);
    return info ? *info : Make();
  }

 private:
  const TClassInfo& Make();

  std::string_view name_;
  const TClassInfo& (*parent_)();  // null for the root class
  TClassInfo::Factory factory_;
  std::span<const TPropDecl> properties_;
  TListItemInfo listItem_;
  std::atomic<const TClassInfo*> info_{nullptr};
};

// Compares property names as the sorted order does: letters folded to one case, byte by byte.
int ComparePropertyNames(std::string_view a, std::string_view b);

inline std::span<const std::string_view> XMLEnumNames(bool) {
  static constexpr std::string_view kNames[] = {"False", "True"};
  return kNames;
}

namespace reflection {

template <class M>
struct MemberTraits;
template <class C, class T>
struct MemberTraits<T C::*> {
  using Class = C;
  using Value = std::remove_cvref_t<T>;
};
template <class C, class R>
struct MemberTraits<R (C::*)() const> {
  using Class = C;
  using Value = std::remove_cvref_t<R>;
};

template <class T>
struct IsSet : std::false_type {};
template <class E>
struct IsSet<TSet<E>> : std::true_type {
  using Enum = E;
};

template <class T>
struct IsObjectPtr : std::false_type {};
template <class T>
struct IsObjectPtr<TXMLObjectPtr<T>> : std::true_type {
  using Object = T;
};

template <auto Member>
using ClassOf = typename MemberTraits<decltype(Member)>::Class;
template <auto Member>
using ValueOf = typename MemberTraits<decltype(Member)>::Value;

template <class V>
std::span<const std::string_view> ValueNamesOf() {
  if constexpr (IsSet<V>::value) {
    return XMLEnumNames(typename IsSet<V>::Enum{});
  } else {
    return XMLEnumNames(V{});
  }
}

// A data member, as a member of the base class: the binding hands the accessors objects of the
// member's class. A property's `member` points to this constant.
template <auto Member>
inline constexpr auto kMember = static_cast<ValueOf<Member> TXMLObject::*>(Member);

// Where a property's value lives: in a data member, reached through the member pointer that the
// property's `member` points to. One instantiation per value type.
template <class V>
struct InMember {
  static const V& Read(const TXMLObject& object, const void* member) {
    return object.*(*static_cast<V TXMLObject::* const*>(member));
  }
  static V& Place(TXMLObject& object, const void* member) {
    return object.*(*static_cast<V TXMLObject::* const*>(member));
  }
  static void Write(TXMLObject& object, const void* member, V value) {
    Place(object, member) = std::move(value);
  }
};

// Or behind a const getter (or a data member) and a setter: one instantiation per property.
template <auto Member, auto Setter>
struct ThroughSetter {
  using Class = ClassOf<Member>;
  static decltype(auto) Read(const TXMLObject& object, const void* /*member*/) {
    const auto& self = static_cast<const Class&>(object);
    if constexpr (std::is_member_function_pointer_v<decltype(Member)>) {
      return (self.*Member)();
    } else {
      return (self.*Member);
    }
  }
  static void Write(TXMLObject& object, const void* /*member*/, ValueOf<Member> value) {
    (static_cast<Class&>(object).*Setter)(std::move(value));
  }
};

template <class V, class Where>
const std::string& GetString(const TXMLObject& object, const void* member) {
  static_assert(std::is_reference_v<decltype(Where::Read(object, member))>,
                "a text property's getter answers a reference");
  return Where::Read(object, member);
}
template <class V, class Where>
void SetString(TXMLObject& object, const void* member, std::string value) {
  Where::Write(object, member, std::move(value));
}

template <class V, class Where>
int64_t GetOrdinal(const TXMLObject& object, const void* member) {
  const V value = Where::Read(object, member);
  if constexpr (IsSet<V>::value) {
    return static_cast<int64_t>(value.Bits());
  } else if constexpr (std::is_same_v<V, char>) {
    return static_cast<int64_t>(static_cast<unsigned char>(value));
  } else {
    return static_cast<int64_t>(value);
  }
}
template <class V, class Where>
void SetOrdinal(TXMLObject& object, const void* member, int64_t value) {
  if constexpr (IsSet<V>::value) {
    Where::Write(object, member, V::FromBits(static_cast<uint32_t>(value)));
  } else {
    Where::Write(object, member, static_cast<V>(value));
  }
}

template <class V, class Where>
double GetFloat(const TXMLObject& object, const void* member) {
  return static_cast<double>(Where::Read(object, member));
}
template <class V, class Where>
void SetFloat(TXMLObject& object, const void* member, double value) {
  Where::Write(object, member, value);
}

template <class V>
TXMLObject* GetOwnedObject(const TXMLObject& object, const void* member) {
  return InMember<V>::Read(object, member).get();
}
template <class V>
void SetOwnedObject(TXMLObject& object, const void* member, TXMLObjectPtr<> value) {
  using Object = typename IsObjectPtr<V>::Object;
  InMember<V>::Place(object, member) = V(static_cast<Object*>(value.release()));
}
template <class V>
TXMLObject* GetEmbeddedObject(const TXMLObject& object, const void* member) {
  return const_cast<V*>(&InMember<V>::Read(object, member));
}

template <class V>
TXMLTag* GetTag(const TXMLObject& object, const void* member) {
  return InMember<V>::Read(object, member).get();
}
template <class V>
void SetTag(TXMLObject& object, const void* member, std::unique_ptr<TXMLTag> value) {
  InMember<V>::Place(object, member) = std::move(value);
}

// The description of the value type V, reached as `Where` says.
template <class V, class Where>
constexpr TPropType MakeType() {
  [[maybe_unused]] constexpr bool kInMember = std::is_same_v<Where, InMember<V>>;
  if constexpr (std::is_same_v<V, std::string>) {
    return {.kind = TPropKind::kString,
            .access = {.string = {&GetString<V, Where>, &SetString<V, Where>}}};
  } else if constexpr (std::is_same_v<V, bool> || std::is_enum_v<V> || IsSet<V>::value) {
    return {.kind = IsSet<V>::value ? TPropKind::kSet : TPropKind::kEnumeration,
            .boolean = std::is_same_v<V, bool>,
            .valueNames = &ValueNamesOf<V>,
            .access = {.ordinal = {&GetOrdinal<V, Where>, &SetOrdinal<V, Where>}}};
  } else if constexpr (std::is_same_v<V, char> || std::is_same_v<V, int32_t>) {
    return {.kind = std::is_same_v<V, char> ? TPropKind::kChar : TPropKind::kInteger,
            .access = {.ordinal = {&GetOrdinal<V, Where>, &SetOrdinal<V, Where>}}};
  } else if constexpr (std::is_same_v<V, double>) {
    return {.kind = TPropKind::kFloat,
            .access = {.floating = {&GetFloat<V, Where>, &SetFloat<V, Where>}}};
  } else if constexpr (std::is_same_v<V, std::unique_ptr<TXMLTag>>) {
    static_assert(kInMember, "a subtree property is a data member");
    return {.kind = TPropKind::kTag, .access = {.tag = {&GetTag<V>, &SetTag<V>}}};
  } else if constexpr (IsObjectPtr<V>::value) {
    using Object = typename IsObjectPtr<V>::Object;
    static_assert(kInMember, "an optional object property is a data member");
    static_assert(!std::is_base_of_v<TXMLObjectList, Object>,
                  "a list property is an embedded member, not a pointer");
    return {.kind = TPropKind::kObject,
            .objectClass = &Object::StaticClass,
            .access = {.object = {&GetOwnedObject<V>, &SetOwnedObject<V>}}};
  } else {
    static_assert(std::is_base_of_v<TXMLObjectList, V>,
                  "unsupported property type: an object property is an embedded list or a "
                  "TXMLObjectPtr");
    static_assert(kInMember, "an embedded list property is a data member");
    return {.kind = TPropKind::kObject,
            .embedded = true,
            .objectClass = &V::StaticClass,
            .access = {.object = {&GetEmbeddedObject<V>, nullptr}}};
  }
}

template <class V, class Where>
inline constexpr TPropType kType = MakeType<V, Where>();

template <class... Decls>
constexpr std::array<TPropDecl, sizeof...(Decls)> Declare(const Decls&... decls) {
  return {decls...};
}

}  // namespace reflection

// Declares a published property for the data member or getter `Member`, written through `Setter`
// when one is given. A data member without a setter shares its accessors with every property of
// its type; only the property itself says which member it is.
template <auto Member, auto Setter = nullptr>
constexpr TPropDecl Prop(const char* name) {
  using namespace reflection;
  using Value = ValueOf<Member>;
  if constexpr (std::is_same_v<decltype(Setter), std::nullptr_t>) {
    static_assert(!std::is_member_function_pointer_v<decltype(Member)>,
                  "a property read through a getter needs a setter");
    return {.name = name, .type = &kType<Value, InMember<Value>>, .member = &kMember<Member>};
  } else {
    return {.name = name, .type = &kType<Value, ThroughSetter<Member, Setter>>};
  }
}

// Inside a list class with TXMLItemList as its second base: the typed members hide the base
// list's untyped ones of the same names, which stay reachable through the base.
#define TESSALY_TYPED_ITEMS           \
 public:                              \
  using ItemAccess::Items;            \
  using ItemAccess::Add;              \
  using ListBase::Add;                \
  using ItemAccess::FindByID;         \
  using ItemAccess::begin;            \
  using ItemAccess::end;

// Inside a class: its run-time description with the published properties listed after the base,
// and the virtual access to it.
#define TESSALY_PUBLISHED(ClassName, BaseName, ...)                                             \
 public:                                                                                        \
  static const ::tessaly::TClassInfo& StaticClass() {                                          \
    using Self [[maybe_unused]] = ClassName;                                                   \
    static constexpr auto kProperties = ::tessaly::reflection::Declare(__VA_ARGS__);           \
    static constinit ::tessaly::TClassSlot slot(#ClassName, &BaseName::StaticClass,            \
                                                &::tessaly::TXMLObject::Factory<ClassName>,    \
                                                kProperties);                                  \
    return slot.Get();                                                                         \
  }                                                                                            \
  const ::tessaly::TClassInfo& Class() const override { return StaticClass(); }

// The same for a list class with the typed access of TXMLItemList: its items are the elements
// named `ItemElement`, of the list's item class.
#define TESSALY_PUBLISHED_LIST(ClassName, ItemElement, ...)                                     \
  TESSALY_TYPED_ITEMS                                                                           \
 public:                                                                                        \
  static const ::tessaly::TClassInfo& StaticClass() {                                          \
    using Self [[maybe_unused]] = ClassName;                                                   \
    static constexpr auto kProperties = ::tessaly::reflection::Declare(__VA_ARGS__);           \
    static constinit ::tessaly::TClassSlot slot(                                               \
        #ClassName, &Self::ListBase::StaticClass, &::tessaly::TXMLObject::Factory<ClassName>,  \
        kProperties,                                                                           \
        ::tessaly::TListItemInfo{ItemElement,                                                  \
                                 &Self::ItemType::StaticClass});                               \
    return slot.Get();                                                                         \
  }                                                                                            \
  const ::tessaly::TClassInfo& Class() const override { return StaticClass(); }

}  // namespace tessaly

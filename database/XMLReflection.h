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
// declarations alone; no class writes XML code of its own.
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

// One published property: its names, its kind and how to reach its value in an object.
struct TPropInfo {
  std::string_view name;
  TPropKind kind = TPropKind::kString;
  std::string_view xmlName;     // the attribute or element name when it differs from `name`
  std::string_view enumPrefix;  // left out of the written value names
  std::span<const std::string_view> valueNames;  // enumerations and sets, by ordinal
  bool boolean = false;
  bool embedded = false;  // an object that is part of its holder and always exists
  const TClassInfo& (*objectClass)() = nullptr;  // the declared class of an object property
  std::string lowerName;  // `name` in lower case, filled in by the class description

  // Accessors; only those of the property's kind are set.
  const std::string& (*getString)(const TXMLObject&) = nullptr;
  void (*setString)(TXMLObject&, std::string) = nullptr;
  int64_t (*getOrdinal)(const TXMLObject&) = nullptr;  // integer, ordinal, set bits, character
  void (*setOrdinal)(TXMLObject&, int64_t) = nullptr;
  double (*getFloat)(const TXMLObject&) = nullptr;
  void (*setFloat)(TXMLObject&, double) = nullptr;
  TXMLObject* (*getObject)(const TXMLObject&) = nullptr;
  void (*setObject)(TXMLObject&, TXMLObjectPtr<>) = nullptr;  // none for embedded objects
  TXMLTag* (*getTag)(const TXMLObject&) = nullptr;
  void (*setTag)(TXMLObject&, std::unique_ptr<TXMLTag>) = nullptr;

  TPropInfo Xml(std::string_view elementOrAttributeName) const {
    TPropInfo copy = *this;
    copy.xmlName = elementOrAttributeName;
    return copy;
  }
  TPropInfo Prefix(std::string_view prefix) const {
    TPropInfo copy = *this;
    copy.enumPrefix = prefix;
    return copy;
  }
  // Attributes hold simple properties; objects and subtrees are child elements.
  bool IsSimple() const { return kind != TPropKind::kObject && kind != TPropKind::kTag; }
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
             std::vector<TPropInfo> properties, TListItemInfo listItem = {});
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

// Compares property names as the sorted order does: letters folded to one case, byte by byte.
int ComparePropertyNames(std::string_view a, std::string_view b);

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

template <auto Member>
decltype(auto) Get(const TXMLObject& object) {
  const auto& self = static_cast<const ClassOf<Member>&>(object);
  if constexpr (std::is_member_function_pointer_v<decltype(Member)>) {
    return (self.*Member)();
  } else {
    return (self.*Member);
  }
}

template <auto Member, auto Setter, class V>
void Set(TXMLObject& object, V&& value) {
  if constexpr (std::is_same_v<decltype(Setter), std::nullptr_t>) {
    static_assert(!std::is_member_function_pointer_v<decltype(Member)>,
                  "a property read through a getter needs a setter");
    static_cast<ClassOf<Member>&>(object).*Member = std::forward<V>(value);
  } else {
    using Owner = typename MemberTraits<decltype(Member)>::Class;
    (static_cast<Owner&>(object).*Setter)(std::forward<V>(value));
  }
}

template <class T>
const TClassInfo& StaticClassOf() {
  return T::StaticClass();
}

}  // namespace reflection

inline std::span<const std::string_view> XMLEnumNames(bool) {
  static constexpr std::string_view kNames[] = {"False", "True"};
  return kNames;
}

// Declares a published property for the data member or getter `Member`, written through `Setter`
// when one is given.
template <auto Member, auto Setter = nullptr>
TPropInfo Prop(std::string_view name) {
  using namespace reflection;
  using Value = ValueOf<Member>;
  TPropInfo info;
  info.name = name;
  if constexpr (std::is_same_v<Value, std::string>) {
    info.kind = TPropKind::kString;
    info.getString = [](const TXMLObject& o) -> const std::string& { return Get<Member>(o); };
    info.setString = [](TXMLObject& o, std::string v) { Set<Member, Setter>(o, std::move(v)); };
  } else if constexpr (std::is_same_v<Value, bool> || std::is_enum_v<Value>) {
    info.kind = TPropKind::kEnumeration;
    info.boolean = std::is_same_v<Value, bool>;
    info.valueNames = XMLEnumNames(Value{});
    info.getOrdinal = [](const TXMLObject& o) { return static_cast<int64_t>(Get<Member>(o)); };
    info.setOrdinal = [](TXMLObject& o, int64_t v) { Set<Member, Setter>(o, static_cast<Value>(v)); };
  } else if constexpr (IsSet<Value>::value) {
    info.kind = TPropKind::kSet;
    info.valueNames = XMLEnumNames(typename IsSet<Value>::Enum{});
    info.getOrdinal = [](const TXMLObject& o) { return static_cast<int64_t>(Get<Member>(o).Bits()); };
    info.setOrdinal = [](TXMLObject& o, int64_t v) {
      Set<Member, Setter>(o, Value::FromBits(static_cast<uint32_t>(v)));
    };
  } else if constexpr (std::is_same_v<Value, char>) {
    info.kind = TPropKind::kChar;
    info.getOrdinal = [](const TXMLObject& o) {
      return static_cast<int64_t>(static_cast<unsigned char>(Get<Member>(o)));
    };
    info.setOrdinal = [](TXMLObject& o, int64_t v) { Set<Member, Setter>(o, static_cast<char>(v)); };
  } else if constexpr (std::is_same_v<Value, int32_t>) {
    info.kind = TPropKind::kInteger;
    info.getOrdinal = [](const TXMLObject& o) { return static_cast<int64_t>(Get<Member>(o)); };
    info.setOrdinal = [](TXMLObject& o, int64_t v) { Set<Member, Setter>(o, static_cast<int32_t>(v)); };
  } else if constexpr (std::is_same_v<Value, double>) {
    info.kind = TPropKind::kFloat;
    info.getFloat = [](const TXMLObject& o) { return static_cast<double>(Get<Member>(o)); };
    info.setFloat = [](TXMLObject& o, double v) { Set<Member, Setter>(o, v); };
  } else if constexpr (std::is_same_v<Value, std::unique_ptr<TXMLTag>>) {
    static_assert(std::is_member_object_pointer_v<decltype(Member)>);
    info.kind = TPropKind::kTag;
    info.getTag = [](const TXMLObject& o) { return Get<Member>(o).get(); };
    info.setTag = [](TXMLObject& o, std::unique_ptr<TXMLTag> v) {
      static_cast<ClassOf<Member>&>(o).*Member = std::move(v);
    };
  } else if constexpr (IsObjectPtr<Value>::value) {
    static_assert(std::is_member_object_pointer_v<decltype(Member)>);
    using Object = typename IsObjectPtr<Value>::Object;
    static_assert(!std::is_base_of_v<TXMLObjectList, Object>,
                  "a list property is an embedded member, not a pointer");
    info.kind = TPropKind::kObject;
    info.objectClass = &StaticClassOf<Object>;
    info.getObject = [](const TXMLObject& o) -> TXMLObject* { return Get<Member>(o).get(); };
    info.setObject = [](TXMLObject& o, TXMLObjectPtr<> v) {
      static_cast<ClassOf<Member>&>(o).*Member = TXMLObjectPtr<Object>(static_cast<Object*>(v.release()));
    };
  } else {
    static_assert(std::is_base_of_v<TXMLObjectList, Value>,
                  "unsupported property type: an object property is an embedded list or a "
                  "TXMLObjectPtr");
    static_assert(std::is_member_object_pointer_v<decltype(Member)>);
    info.kind = TPropKind::kObject;
    info.embedded = true;
    info.objectClass = &StaticClassOf<Value>;
    info.getObject = [](const TXMLObject& o) -> TXMLObject* {
      return const_cast<Value*>(&(static_cast<const ClassOf<Member>&>(o).*Member));
    };
  }
  return info;
}

// Inside a class: its run-time description with the published properties listed after the base,
// and the virtual access to it.
#define TESSALY_PUBLISHED(ClassName, BaseName, ...)                                             \
 public:                                                                                        \
  static const ::tessaly::TClassInfo& StaticClass() {                                          \
    using Self [[maybe_unused]] = ClassName;                                                   \
    static const ::tessaly::TClassInfo info(#ClassName, &BaseName::StaticClass(),              \
                                            &::tessaly::TXMLObject::Factory<ClassName>,        \
                                            {__VA_ARGS__});                                    \
    return info;                                                                               \
  }                                                                                            \
  const ::tessaly::TClassInfo& Class() const override { return StaticClass(); }

// The same for a list class derived from TXMLItemList: its items are the elements named
// `ItemElement`, of the list's item class.
#define TESSALY_PUBLISHED_LIST(ClassName, ItemElement, ...)                                     \
 public:                                                                                        \
  static const ::tessaly::TClassInfo& StaticClass() {                                          \
    using Self [[maybe_unused]] = ClassName;                                                   \
    static const ::tessaly::TClassInfo info(                                                   \
        #ClassName, &Self::ListBase::StaticClass(), &::tessaly::TXMLObject::Factory<ClassName>, \
        {__VA_ARGS__},                                                                         \
        ::tessaly::TListItemInfo{ItemElement,                                                  \
                                 &::tessaly::reflection::StaticClassOf<Self::ItemType>});      \
    return info;                                                                               \
  }                                                                                            \
  const ::tessaly::TClassInfo& Class() const override { return StaticClass(); }

}  // namespace tessaly

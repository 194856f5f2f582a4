/*
 * Tests how TXMLObject reads objects from parsed XML and writes them back, with test classes that
 * publish their properties through TESSALY_PUBLISHED. Reading goes from a TXMLTag into an object:
 * Assign clears it first, Merge adds, attributes fill properties of the same name without regard
 * to case, and child elements fill lists and object properties, while CanLoad and CanSave decide
 * which elements take part. Written output comes from AsXML, with attributes in property-name
 * order and tab-indented children. Further tests cover text access to single properties, list
 * lookups, source positions, storage of large loads and the class descriptions.
 */
#include "database/XMLObject.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace tessaly {

enum class TTestColor : uint8_t { tcRed, tcGreen, tcBlue };
// Gives the enumerators their names in declaration order; with Prefix("tc") on the properties, the
// tests expect the unprefixed forms "red", "green" and "blue".
inline std::span<const std::string_view> XMLEnumNames(TTestColor) {
  static constexpr std::string_view kNames[] = {"tcRed", "tcGreen", "tcBlue"};
  return kNames;
}

namespace {

// An item with one property of every kind.
class TTestItem : public TXMLObject {
 public:
  using TXMLObject::TXMLObject;

  std::string Name;
  std::string Value;
  int32_t Count = 0;
  bool Enabled = false;
  TTestColor Color = TTestColor::tcRed;
  TSet<TTestColor> Colors;
  char Letter = 0;
  double Ratio = 0;
  std::string Target;
  bool Refused = false;  // not published: such items are neither loaded nor saved

  // The attributes come as "name=value" lines, so an element with refuse='load' is refused.
  bool CanLoad(const TXMLTag& tag) const override {
    for (const std::string_view line : tag.Attributes()) {
      if (line == "refuse=load") return false;
    }
    return true;
  }
  bool CanSave(const TXMLTag& /*tag*/) const override { return !Refused; }

  // Target is written under the XML name "dst" and also read under its own name.
  TESSALY_PUBLISHED(TTestItem, TXMLObject,
                    Prop<&Self::Name>("Name"),
                    Prop<&Self::Value>("Value"),
                    Prop<&Self::Count>("Count"),
                    Prop<&Self::Enabled>("Enabled"),
                    Prop<&Self::Color>("Color").Prefix("tc"),
                    Prop<&Self::Colors>("Colors").Prefix("tc"),
                    Prop<&Self::Letter>("Letter"),
                    Prop<&Self::Ratio>("Ratio"),
                    Prop<&Self::Target>("Target").Xml("dst"))
};

// A list whose items are written as "item" elements and made as TTestItem, which SetValue also
// uses for items it appends.
class TTestItems : public TXMLParamList, public TXMLItemList<TTestItems, TTestItem, TXMLParamList> {
 public:
  using TXMLParamList::TXMLParamList;
  const TClassInfo& DefaultItemClass() const override { return TTestItem::StaticClass(); }
  TESSALY_PUBLISHED_LIST(TTestItems, "item")
};

// Items with the same Name replace each other.
class TTestUniqueItems : public TXMLObjectList, public TXMLItemList<TTestUniqueItems, TTestItem> {
 public:
  // With duplicates not allowed, SameItem decides which items count as equal: those with the same
  // Name.
  explicit TTestUniqueItems(TXMLObject* owner) : TXMLObjectList(owner) { AllowDuplicates = false; }
  bool SameItem(const TXMLObject& a, const TXMLObject& b) const override {
    return static_cast<const TTestItem&>(a).Name == static_cast<const TTestItem&>(b).Name;
  }
  TESSALY_PUBLISHED_LIST(TTestUniqueItems, "item")
};

class TTestPart : public TXMLObject {
 public:
  using TXMLObject::TXMLObject;
  std::string Label;
  // Refuses any element with three or more attributes.
  bool CanLoad(const TXMLTag& tag) const override { return tag.Attributes().size() < 3; }
  TESSALY_PUBLISHED(TTestPart, TXMLObject, Prop<&Self::Label>("Label"))

 protected:
  // Throws on fail=now, so a test can make loading fail partway through a merge.
  void ReadAttribute(std::string_view line) override {
    if (line == "fail=now") throw std::runtime_error("refused");
    TXMLObject::ReadAttribute(line);
  }
};

// A holder of every kind of object property; records whether it was merging while read.
class TTestHolder : public TXMLObject {
 public:
  using TXMLObject::TXMLObject;

  std::string Title;
  // The owner is passed in, so the list's Owner() is the holder.
  TTestItems Entries{this};
  TTestUniqueItems Unique{this};
  TXMLObjectPtr<TTestPart> Part;
  // Keeps a child element as a raw tag tree and writes it out unchanged.
  std::unique_ptr<TXMLTag> Raw;
  bool SawMerging = false;

  TESSALY_PUBLISHED(TTestHolder, TXMLObject,
                    Prop<&Self::Title>("Title"),
                    Prop<&Self::Entries>("Entries"),
                    Prop<&Self::Unique>("Unique"),
                    Prop<&Self::Part>("Part"),
                    Prop<&Self::Raw>("Raw"))

 protected:
  // Records Merging() while attributes are read, since it is false again once Merge returns.
  void ReadAttribute(std::string_view line) override {
    SawMerging = SawMerging || Merging();
    TXMLObject::ReadAttribute(line);
  }
};

std::unique_ptr<TXMLTag> Parse(std::string_view text) {
  auto tag = std::make_unique<TXMLTag>();
  tag->Parse(text);
  return tag;
}

// Writes the object under the root name "x" unless another is given.
template <class T>
std::string Written(const T& object, std::string_view root = "x") {
  return object.AsXML(root);
}

TEST(XMLObject, ReadsEveryKindFromText) {
  struct Case {
    const char* property;
    const char* text;
    const char* read;  // the property afterwards, as it would be written
  };
  // Each row gives the text set and what the property then writes. Count: "$1F" is hexadecimal 31,
  // while "2147483648" is one past the int32 range and reads as 0. Enabled: only "1" is true.
  // Color: an unknown name or one with the prefix gives the first value, red. Colors: names are
  // trimmed, unknown ones skipped, and written in enum order. Letter keeps the first character.
  const Case cases[] = {
      {"Count", "42", "42"},        {"Count", "-7", "-7"},
      {"Count", "x", "0"},          {"Count", "$1F", "31"},
      {"Count", "2147483648", "0"}, {"Count", "-2147483648", "-2147483648"},
      {"Enabled", "1", "1"},        {"Enabled", "true", "0"},
      {"Enabled", "True", "0"},     {"Color", "green", "green"},
      {"Color", "BLUE", "blue"},    {"Color", "tcgreen", "red"},
      {"Color", "purple", "red"},   {"Colors", " blue , red ,nothing", "red,blue"},
      {"Colors", "", ""},           {"Letter", "xyz", "x"},
      {"Letter", "", ""},           {"Ratio", "1.5", "1.5"},
      {"Ratio", "abc", "0"},        {"Value", " kept as is ", " kept as is "},
  };
  for (const Case& c : cases) {
    TTestItem item;
    // Setting succeeds for any known property, even when the text does not parse.
    EXPECT_TRUE(item.SetPropText(c.property, c.text));
    EXPECT_EQ(item.GetPropText(c.property), c.read) << c.property << "=" << c.text;
  }
  TTestItem item;
  EXPECT_FALSE(item.SetPropText("Missing", "1"));
  EXPECT_EQ(item.GetPropText("Missing"), std::nullopt);
}

TEST(XMLObject, AttributesMatchPropertiesWithoutRegardToCase) {
  TTestItem item;
  // The unknown attribute is ignored; dst and target both reach Target.
  item.Assign(*Parse("<item NAME='n' count='3' unknown='u' ENABLED='1' dst='d1' target='d2' "
                    "Color='Blue'/>"));
  EXPECT_EQ(item.Name, "n");
  EXPECT_EQ(item.Count, 3);
  EXPECT_TRUE(item.Enabled);
  EXPECT_EQ(item.Color, TTestColor::tcBlue);
  // The declared XML name and the property's own name both reach the property; the later wins.
  EXPECT_EQ(item.Target, "d2");
  // In the other order, dst comes last and wins.
  item.Assign(*Parse("<item target='d2' dst='d1'/>"));
  EXPECT_EQ(item.Target, "d1");
  EXPECT_EQ(item.Name, "");  // Assign cleared the rest
}

TEST(XMLObject, WritesNonDefaultPropertiesInNameOrder) {
  TTestItem item;
  // Properties still at their defaults are not written, so a fresh item has no attributes.
  EXPECT_EQ(Written(item, "item"), "<item/>\r\n");
  item.Name = "n";
  item.Count = -1;
  item.Enabled = true;
  item.Color = TTestColor::tcGreen;
  item.Colors = {TTestColor::tcBlue, TTestColor::tcRed};
  item.Letter = 'q';
  item.Ratio = 0.25;
  item.Target = "t";
  // The order follows the property names, so "dst", Target's XML name, comes last, after "ratio".
  EXPECT_EQ(Written(item, "item"),
            "<item color=\"green\" colors=\"red,blue\" count=\"-1\" enabled=\"1\" letter=\"q\" "
            "name=\"n\" ratio=\"0.25\" dst=\"t\"/>\r\n");
  // Clear returns every property to its default, so nothing is written again.
  item.Clear();
  EXPECT_EQ(Written(item, "item"), "<item/>\r\n");
}

TEST(XMLObject, ObjectPropertiesAreChildElements) {
  TTestHolder holder;
  // The text, the comment, the <other/> element inside the list and the unknown <stray/> element
  // are all skipped.
  holder.Assign(*Parse("<holder title='T'>text<!--c-->"
                      "<entries><item name='a'/><other/><item name='b'/></entries>"
                      "<part label='L'/><raw keep='1'><any>thing</any></raw><stray/></holder>"));
  EXPECT_EQ(holder.Title, "T");
  ASSERT_EQ(holder.Entries.Count(), 2u);
  EXPECT_EQ(holder.Entries.Items(1).Name, "b");
  // Items are owned by the list, and the list by the holder.
  EXPECT_EQ(holder.Entries.Items(1).Owner(), &holder.Entries);
  EXPECT_EQ(holder.Entries.Owner(), &holder);
  ASSERT_TRUE(holder.Part);
  EXPECT_EQ(holder.Part->Label, "L");
  EXPECT_EQ(holder.Part->Owner(), &holder);
  ASSERT_TRUE(holder.Raw);
  EXPECT_EQ(holder.Raw->Name(), "raw");
  // The empty list writes no element; the subtree is written as it was read.
  EXPECT_EQ(Written(holder, "holder"),
            "<holder title=\"T\">\r\n"
            "\t<entries>\r\n"
            "\t\t<item name=\"a\"/>\r\n"
            "\t\t<item name=\"b\"/>\r\n"
            "\t</entries>\r\n"
            "\t<part label=\"L\"/>\r\n"
            "\t<raw keep=\"1\">\r\n"
            "\t\t<any>\r\n"
            "thing\r\n"
            "\t\t</any>\r\n"
            "\t</raw>\r\n"
            "</holder>\r\n");
  holder.Clear();
  EXPECT_EQ(holder.Entries.Count(), 0u);
  EXPECT_FALSE(holder.Part);
  EXPECT_FALSE(holder.Raw);
}

// The part has three attributes, so CanLoad refuses it and the object made for it is dropped.
TEST(XMLObject, CanLoadAndCanSaveFilterElements) {
  TTestHolder holder;
  // An optional object made for an element it refuses is dropped again; a refused item is not
  // added.
  holder.Assign(*Parse("<h><part a='1' b='2' c='3'/><entries><item refuse='load'/><item name='x'/>"
                      "</entries></h>"));
  EXPECT_FALSE(holder.Part);
  ASSERT_EQ(holder.Entries.Count(), 1u);
  // An existing object keeps its content when it refuses.
  holder.Merge(*Parse("<h><part label='kept'/></h>"));
  // Three attributes again: the existing part refuses and keeps "kept".
  holder.Merge(*Parse("<h><part label='new' b='2' c='3'/></h>"));
  EXPECT_EQ(holder.Part->Label, "kept");
  // Items that refuse to be saved are neither written nor copied.
  holder.Entries.Add().Name = "hidden";
  holder.Entries.Items(1).Refused = true;
  TTestHolder copy;
  // Assign from an object does not copy the refused item.
  copy.Assign(holder);
  ASSERT_EQ(copy.Entries.Count(), 1u);
  EXPECT_EQ(copy.Entries.Items(0).Name, "x");
}

TEST(XMLObject, AssignReplacesAndMergeAdds) {
  TTestHolder holder;
  holder.Assign(*Parse("<h title='one'><entries><item name='a'/></entries></h>"));
  // Merge adds the second item and leaves Title, which this element does not set.
  holder.Merge(*Parse("<h note='m'><entries><item name='b'/></entries></h>"));
  EXPECT_EQ(holder.Title, "one");
  ASSERT_EQ(holder.Entries.Count(), 2u);
  EXPECT_FALSE(holder.Merging());
  EXPECT_TRUE(holder.SawMerging);

  // Assign clears first: Title returns to empty and only the new item remains.
  holder.Assign(*Parse("<h><entries><item name='c'/></entries></h>"));
  EXPECT_EQ(holder.Title, "");
  ASSERT_EQ(holder.Entries.Count(), 1u);
  EXPECT_EQ(holder.Entries.Items(0).Name, "c");
}

TEST(XMLObject, MergeReplacesSameItemsInPlace) {
  TTestHolder holder;
  holder.Assign(*Parse("<h><unique><item name='a' value='1' count='5'/><item name='b' value='2'/>"
                      "</unique></h>"));
  // "a" replaces the first item in place; "c" appears twice, so the second replaces the first
  // within the same merge.
  holder.Merge(*Parse("<h><unique><item name='c' value='3'/><item name='a' value='new'/>"
                     "<item name='c' value='4'/></unique></h>"));
  ASSERT_EQ(holder.Unique.Count(), 3u);
  EXPECT_EQ(holder.Unique.Items(0).Name, "a");
  EXPECT_EQ(holder.Unique.Items(0).Value, "new");
  // The replacement starts from defaults: count='5' from the first "a" is gone.
  EXPECT_EQ(holder.Unique.Items(0).Count, 0);  // replaced, not merged
  EXPECT_EQ(holder.Unique.Items(1).Name, "b");
  EXPECT_EQ(holder.Unique.Items(2).Name, "c");
  EXPECT_EQ(holder.Unique.Items(2).Value, "4");
}

TEST(XMLObject, CopyingGoesThroughTheWrittenForm) {
  TTestHolder source;
  source.Title = "t";
  TTestItem& item = source.Entries.Add();
  item.Name = "n";
  item.Colors = {TTestColor::tcGreen};
  item.Ratio = 2;
  source.Raw = std::make_unique<TXMLTag>();
  source.Raw->Parse("<raw><deep a='1'/></raw>");
  TTestHolder copy;
  // The source has no Part, so the copy's part must be cleared.
  copy.Part = TXMLObject::Create<TTestPart>(&copy);  // not in the source: cleared by the copy
  copy.Assign(source);
  EXPECT_EQ(Written(copy), Written(source));
  EXPECT_FALSE(copy.Part);
  EXPECT_EQ(copy.Entries.Items(0).Owner(), &copy.Entries);
  // Assigning an object from itself keeps it.
  copy.Assign(copy);
  EXPECT_EQ(Written(copy), Written(source));
}

TEST(XMLObject, MergingIsResetWhenLoadingFails) {
  TTestHolder holder;
  // The part throws while being read, after the unique list was read.
  EXPECT_THROW(holder.Merge(*Parse("<h><unique><item name='a'/></unique><part fail='now'/></h>")),
               std::runtime_error);
  // Merging is reset on the holder and on each object read before the failure.
  EXPECT_FALSE(holder.Merging());
  EXPECT_FALSE(holder.Unique.Merging());
  ASSERT_TRUE(holder.Part);
  EXPECT_FALSE(holder.Part->Merging());
  EXPECT_EQ(holder.Unique.Count(), 1u);  // what was read before stays
}

TEST(XMLObject, SourcePositionsComeFromTheElements) {
  TTestHolder holder;
  // Positions are 1-based line and column of an element's "<": "<entries>" is on the second line
  // after two spaces, giving 2 and 3, "<item/>" on the fourth after four, giving 4 and 5. The
  // holder, read from the root element, reports 0.
  holder.Assign(*Parse("<h>\n  <entries>\n\n    <item/></entries></h>"));
  EXPECT_EQ(holder.SourceLine(), 0);
  EXPECT_EQ(holder.Entries.SourceLine(), 2);
  EXPECT_EQ(holder.Entries.SourceColumn(), 3);
  EXPECT_EQ(holder.Entries.Items(0).SourceLine(), 4);
  EXPECT_EQ(holder.Entries.Items(0).SourceColumn(), 5);
}

TEST(XMLObject, ListLookups) {
  TTestItems items(nullptr);
  items.Assign(*Parse("<l><item name='One' count='1'/><item name='two' count='2'/>"
                     "<item name='one' count='3'/></l>"));
  // With true, the match is case-sensitive, so only the third item fits "one"; with false the
  // first item named "One" wins.
  EXPECT_EQ(items.FindByProp("name", "one", true), &items.Items(2));
  EXPECT_EQ(items.FindByProp("Name", "ONE", false), &items.Items(0));
  // A number property is compared in its written form, so "2" matches and "two" does not.
  EXPECT_EQ(items.FindByProp("Count", "2", false), &items.Items(1));
  EXPECT_EQ(items.FindByProp("Count", "two", false), nullptr);
  EXPECT_EQ(items.FindByProp("Enabled", "0", false), nullptr);  // other kinds never match
  EXPECT_EQ(items.FindByProp("Nothing", "", false), nullptr);
  EXPECT_EQ(items.FindByName("TWO"), &items.Items(1));
  EXPECT_EQ(items.FindByID("One"), nullptr);  // no ID property
  EXPECT_EQ(items.FindSame(items.Items(0)), nullptr);  // duplicates allowed
  EXPECT_EQ(items.IndexOf(items.Items(1)), 1);

  // SetValue changes the first item of that name, or appends one of the default class.
  items.SetValue("TWO", "changed");
  EXPECT_EQ(items.Items(1).Value, "changed");
  EXPECT_EQ(items.Items(1).Name, "TWO");
  items.SetValue("new", "v");
  ASSERT_EQ(items.Count(), 4u);
  EXPECT_EQ(items.Items(3).Value, "v");
  EXPECT_EQ(items.Items(3).Owner(), &items);

  // Remove returns the index the item had.
  EXPECT_EQ(items.Remove(items.Items(0)), 0);
  EXPECT_EQ(items.Count(), 3u);
  // After the removal the items are "TWO", "one", "new", so index 2 is "new" and "one" is left
  // last.
  items.Delete(2);
  EXPECT_EQ(items.Items(items.Count() - 1).Name, "one");
}

// A large load shares storage between its objects; each still lives as long as its owner keeps it,
// whatever happens to the document, to the objects loaded beside it and to the one that loaded it.
TEST(XMLObject, ObjectsOfALargeLoadLiveAndDieOneByOne) {
  constexpr int kItems = 3000;
  std::string text = "<h title='t'><entries>";
  for (int i = 0; i < kItems; ++i) {
    text += "<item name='item" + std::to_string(i) + "' value='a value longer than a short text " +
            std::to_string(i) + "'/>";
  }
  text += "</entries><part label='p'/></h>";
  auto holder = TXMLObject::Create<TTestHolder>(nullptr);
  auto copy = TXMLObject::Create<TTestHolder>(nullptr);
  {
    // The document goes out of scope here, before any item is checked.
    auto document = Parse(text);
    holder->Assign(*document);
  }
  ASSERT_EQ(holder->Entries.Count(), static_cast<size_t>(kItems));
  // Every other item goes, from the back, then the copy is made and the original released.
  for (int i = kItems - 1; i >= 0; i -= 2) holder->Entries.Delete(static_cast<size_t>(i));
  copy->Assign(*holder);
  // The original goes before the copy is checked, so the copy must hold its own data.
  holder.reset();
  ASSERT_EQ(copy->Entries.Count(), static_cast<size_t>(kItems / 2));
  for (int i = 0; i < kItems / 2; ++i) {
    const TTestItem& item = copy->Entries.Items(static_cast<size_t>(i));
    ASSERT_EQ(item.Name, "item" + std::to_string(2 * i));
    ASSERT_EQ(item.Value, "a value longer than a short text " + std::to_string(2 * i));
    ASSERT_EQ(item.Owner(), &copy->Entries);
  }
  ASSERT_NE(copy->Part, nullptr);
  EXPECT_EQ(copy->Part->Label, "p");
  copy->Entries.Clear();
  EXPECT_EQ(Written(*copy), "<x title=\"t\">\r\n\t<part label=\"p\"/>\r\n</x>\r\n");
}

TEST(XMLObject, ClassDescriptionsSortAndFindProperties) {
  const TClassInfo& info = TTestItem::StaticClass();
  std::vector<std::string_view> names;
  for (const TPropInfo* property : info.Properties()) names.push_back(property->name);
  EXPECT_EQ(names, (std::vector<std::string_view>{"Color", "Colors", "Count", "Enabled", "Letter",
                                                  "Name", "Ratio", "Target", "Value"}));
  // Lookup ignores case but needs the whole name.
  EXPECT_EQ(info.FindProperty("RATIO")->name, "Ratio");
  EXPECT_EQ(info.FindProperty("Rati"), nullptr);
  // With false, Target is found by its XML name "dst".
  EXPECT_EQ(info.FindRenamed("DST", false)->name, "Target");
  EXPECT_EQ(info.FindRenamed("dst", true), nullptr);
  EXPECT_TRUE(TTestItems::StaticClass().InheritsFrom(TXMLParamList::StaticClass()));
  EXPECT_FALSE(TTestItem::StaticClass().InheritsFrom(TXMLObjectList::StaticClass()));
  // Creating through the class description makes an object of that class, not of a base.
  EXPECT_EQ(TTestItems::StaticClass().Create(nullptr)->Class().Name(), "TTestItems");

  // Comparison ignores case and puts a name before a longer name it starts: "Param" before
  // "ParamType", "iconfile" before "IconFiles".
  EXPECT_LT(ComparePropertyNames("Param", "ParamType"), 0);
  EXPECT_LT(ComparePropertyNames("InstallStateData", "InstallTypes"), 0);
  EXPECT_LT(ComparePropertyNames("iconfile", "IconFiles"), 0);
  EXPECT_EQ(ComparePropertyNames("version", "VERSION"), 0);
}

}  // namespace
}  // namespace tessaly

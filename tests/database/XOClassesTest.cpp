/*
 * Checks the setup-project object classes: the order in which each class writes its filled
 * properties, the element that each list maps to its item class, reading of renamed attributes,
 * enumerations and flags as text, merging, lookups by ID and name, packed file records, plugin
 * configuration, and depth limits. Helpers parse text into a TXMLTag tree, read it into a fresh
 * object with Assign, fill every published property by walking the class's property table, and
 * list the attribute and child names that an object writes. Many tests compare AsXML with exact
 * text, so writing order, CRLF line ends and tab indentation are all checked.
 */
#include "database/XOClasses.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/Codepage.h"
#include "tests/database/SmallStack.h"

namespace tessaly {
namespace {

// The tag is kept on the heap so that it can be handed on; callers use *Parse(...) inside one full
// expression, so the temporary lives until that expression ends.
std::unique_ptr<TXMLTag> Parse(std::string_view text) {
  auto tag = std::make_unique<TXMLTag>();
  tag->Parse(text);
  return tag;
}

template <class T>
std::unique_ptr<T> Load(std::string_view text) {
  // The object is built as a root with no owner, and Assign then reads the parsed element into it.
  auto object = std::make_unique<T>(nullptr);
  object->Assign(*Parse(text));
  return object;
}

// Gives every published property a value other than its default, and every list one item.
void FillEveryProperty(TXMLObject& object) {
  // Each kind of property gets a value that the writer cannot skip; the switch depends on kObject
  // properties being lists, because they are static_cast to TXMLObjectList.
  for (const TPropInfo* property : object.Class().Properties()) {
    switch (property->kind) {
      case TPropKind::kEnumeration:
        // Boolean enumerations fall through to the integer case and are set to "1"; other
        // enumerations take their second value name with the class's enum prefix cut off, so a
        // prefix of length 2 turns a name "scMax" into "Max".
        if (!property->boolean) {
          const size_t prefix = object.EnumPrefixOf(property->lowerName).size();
          object.SetPropText(property->name, property->valueNames[1].substr(prefix));
          break;
        }
        [[fallthrough]];
      case TPropKind::kInteger:
        object.SetPropText(property->name, "1");
        break;
      case TPropKind::kSet:
        // Sets take their first value name, which turns on one flag.
        object.SetPropText(property->name, property->valueNames[0]);
        break;
      case TPropKind::kObject: {
        auto& list = static_cast<TXMLObjectList&>(*property->GetObject(object));
        // The new item has the list as its owner, and its class comes from the list's item
        // metadata.
        list.Add(list.Class().ListItem().itemClass().Create(&list));
        break;
      }
      case TPropKind::kTag: {
        auto tag = std::make_unique<TXMLTag>();
        // An empty tag named after the lowercase property name is enough for it to be written as a
        // child element, such as "<customconfig>".
        tag->SetName(property->lowerName);
        property->SetTag(object, std::move(tag));
        break;
      }
      default:
        // All other kinds are treated as text.
        object.SetPropText(property->name, "s");
    }
  }
  // A list also gets one item of its own, so its item element appears among the written names,
  // such as "<param>" for TxoParamGroup.
  if (auto* list = dynamic_cast<TXMLObjectList*>(&object)) {
    list->Add(list->Class().ListItem().itemClass().Create(list));
  }
}

// The attribute names and child element names of an object's written form, in order.
std::vector<std::string> WrittenNames(const TXMLObject& object) {
  TXMLTag tag;
  // AssignTo writes the object into a fresh tag; each attribute comes back as a "name=value"
  // string and is cut at its first '='.
  object.AssignTo(tag);
  std::vector<std::string> names;
  for (const std::string_view line : tag.Attributes()) {
    names.emplace_back(line.substr(0, line.find('=')));
  }
  // Children are wrapped in angle brackets so that they cannot be confused with attributes of the
  // same name.
  for (const TXMLTag& child : tag.Children()) names.push_back("<" + child.Name() + ">");
  return names;
}

template <class T>
std::vector<std::string> WrittenNamesOfFilled() {
  // This works for any class that can be built from a null owner.
  T object(nullptr);
  FillEveryProperty(object);
  return WrittenNames(object);
}

using Names = std::vector<std::string>;

// Attributes are expected in name order before child elements, except that TxoVariable writes
// "type" after "value"; a class that gains a property must be added here in its place.
TEST(XOClasses, EveryClassWritesItsPropertiesInNameOrder) {
  EXPECT_EQ(WrittenNamesOfFilled<TxoFile>(), (Names{"action", "condition", "dst", "flags", "src"}));
  EXPECT_EQ(WrittenNamesOfFilled<TxoReg>(),
            (Names{"action", "condition", "flags", "key", "param", "type", "value"}));
  EXPECT_EQ(WrittenNamesOfFilled<TxoIni>(),
            (Names{"action", "condition", "flags", "file", "param", "section", "value"}));
  EXPECT_EQ(WrittenNamesOfFilled<TxoShortcut>(),
            (Names{"action", "arg", "cmdline", "condition", "description", "flags", "hotkey", "icon",
                   "iconfile", "name", "showcmd", "workdir"}));
  EXPECT_EQ(WrittenNamesOfFilled<TxoRunApp>(),
            (Names{"action", "arg", "cmdline", "condition", "flags", "msg", "showcmd", "whenstart",
                   "workdir"}));
  EXPECT_EQ(WrittenNamesOfFilled<TxoVariable>(),
            (Names{"action", "condition", "defvalue", "flags", "inifile", "iniparam", "inisection",
                   "name", "regkey", "regparam", "value", "type"}));
  EXPECT_EQ(WrittenNamesOfFilled<TxoComponent>(),
            (Names{"condition", "id", "name", "package", "<files>", "<inifiles>", "<registry>",
                   "<runapps>", "<shortcuts>"}));
  EXPECT_EQ(WrittenNamesOfFilled<TxoFeature>(),
            (Names{"condition", "description", "id", "name", "required", "<components>",
                   "<depends>", "<features>"}));
  EXPECT_EQ(WrittenNamesOfFilled<TxoInstallType>(),
            (Names{"condition", "custom", "default", "description", "id", "name", "<features>"}));
  EXPECT_EQ(WrittenNamesOfFilled<TxoLaunchCondition>(), (Names{"condition", "msg"}));
  EXPECT_EQ(WrittenNamesOfFilled<TxoFileInfo>(),
            (Names{"assemblydata", "fontname", "name", "size", "version"}));
  EXPECT_EQ(WrittenNamesOfFilled<TxoParam>(), (Names{"name", "value"}));
  EXPECT_EQ(WrittenNamesOfFilled<TxoPlugin>(),
            (Names{"condition", "configfile", "debugdll", "id", "<config>", "<customconfig>"}));
  EXPECT_EQ(WrittenNamesOfFilled<TxoPackage>(),
            (Names{"datasize", "filename", "flags", "fullfilename", "needed", "prepared",
                   "presetupsize", "temppath", "<components>", "<fileinfos>", "<plugins>",
                   "<variables>"}));
  EXPECT_EQ(WrittenNamesOfFilled<TxoSilentSettings>(),
            (Names{"activeinstalltype", "<features>", "<variables>"}));
  EXPECT_EQ(WrittenNamesOfFilled<TxoMainDatabase>(),
            (Names{"activeinstalltype", "installstate", "installstatedata", "password",
                   "rebootonfinish", "tempbackuppath", "tempfontspath", "tempgacpath", "version",
                   "<components>", "<features>", "<installtypes>", "<launchconditions>",
                   "<packages>", "<variables>"}));
  // A list writes its own attributes and its items only.
  EXPECT_EQ(WrittenNamesOfFilled<TxoParamGroup>(), (Names{"name", "<param>"}));
  EXPECT_EQ(WrittenNamesOfFilled<TxoPluginSimpleConfig>(), Names{});  // its one group is empty
}

// Each list maps exactly one element name to one item class and back again; any other name maps to
// no class.
TEST(XOClasses, ListsMapOneElementToOneItemClass) {
  struct Case {
    const TClassInfo& list;
    std::string_view element;
    const TClassInfo& item;
  };
  const Case cases[] = {
      {TxoFiles::StaticClass(), "file", TxoFile::StaticClass()},
      {TxoRegistry::StaticClass(), "reg", TxoReg::StaticClass()},
      {TxoIniFiles::StaticClass(), "ini", TxoIni::StaticClass()},
      {TxoShortcuts::StaticClass(), "shortcut", TxoShortcut::StaticClass()},
      {TxoRunApps::StaticClass(), "runapp", TxoRunApp::StaticClass()},
      {TxoComponents::StaticClass(), "component", TxoComponent::StaticClass()},
      {TxoFeatures::StaticClass(), "feature", TxoFeature::StaticClass()},
      {TxoInstallTypes::StaticClass(), "installtype", TxoInstallType::StaticClass()},
      {TxoLaunchConditions::StaticClass(), "launchcondition", TxoLaunchCondition::StaticClass()},
      {TxoVariables::StaticClass(), "var", TxoVariable::StaticClass()},
      {TxoPackages::StaticClass(), "package", TxoPackage::StaticClass()},
      {TxoFileInfos::StaticClass(), "fileinfo", TxoFileInfo::StaticClass()},
      {TxoPlugins::StaticClass(), "plugin", TxoPlugin::StaticClass()},
      {TxoPluginSimpleConfig::StaticClass(), "paramgroup", TxoParamGroup::StaticClass()},
      {TxoParamGroup::StaticClass(), "param", TxoParam::StaticClass()},
  };
  for (const Case& c : cases) {
    // Create with a null owner returns an owning pointer, and the static_cast depends on every
    // class in the table being a list.
    TXMLObjectPtr<> created = c.list.Create(nullptr);
    const auto& list = static_cast<const TXMLObjectList&>(*created);
    EXPECT_EQ(list.ItemClassFor(c.element), &c.item) << c.list.Name();
    EXPECT_EQ(list.ItemClassFor("other"), nullptr) << c.list.Name();
    EXPECT_EQ(list.ElementNameFor(c.item), c.element) << c.list.Name();
    // Of the lists in this table, only the variables list refuses duplicates.
    EXPECT_EQ(list.AllowDuplicates, &c.list != &TxoVariables::StaticClass()) << c.list.Name();
  }
}

TEST(XOClasses, RenamedAttributesReadUnderBothNames) {
  // When an element holds both the old and the new name, whichever attribute comes later in the
  // element wins; here paramtype follows type.
  auto reg = Load<TxoReg>("<reg type='bin' paramtype='int'/>");
  EXPECT_EQ(reg->ParamType, TxoRegType::rtInt);  // the later one
  // Attribute names match without regard to case, so TYPE counts as type and, coming later,
  // overrides paramtype.
  reg = Load<TxoReg>("<reg paramtype='int' TYPE='MStr'/>");
  EXPECT_EQ(reg->ParamType, TxoRegType::rtMStr);

  auto var = Load<TxoVariable>("<var name='v' vartype='reg'/>");
  EXPECT_EQ(var->VarType, TxoVarType::vtReg);
  // A value read under the old name vartype is written only under the new name type.
  EXPECT_EQ(var->AsXML("var"), "<var name=\"v\" type=\"reg\"/>\r\n");
  var = Load<TxoVariable>("<var type='EnvVar'/>");
  EXPECT_EQ(var->VarType, TxoVarType::vtEnvVar);

  // Both file and inifile fill IniFile, and the value is always written back as file.
  auto ini = Load<TxoIni>("<ini file='a.ini'/>");
  EXPECT_EQ(ini->IniFile, "a.ini");
  ini = Load<TxoIni>("<ini inifile='b.ini'/>");
  EXPECT_EQ(ini->AsXML("ini"), "<ini file=\"b.ini\"/>\r\n");
}

TEST(XOClasses, EnumerationsAndFlagsAsText) {
  struct Case {
    const char* shortcut;
    TxoShowCmd read;
    const char* written;
  };
  // Values are read without regard to case and written in lowercase; 'scMax', the enumerator's own
  // spelling, is not recognised and leaves the default scNormal, which is not written, just like
  // an explicit 'normal'.
  const Case cases[] = {
      {"<shortcut showcmd='max'/>", TxoShowCmd::scMax, "<shortcut showcmd=\"max\"/>\r\n"},
      {"<shortcut showcmd='MAX'/>", TxoShowCmd::scMax, "<shortcut showcmd=\"max\"/>\r\n"},
      {"<shortcut showcmd='Hide'/>", TxoShowCmd::scHide, "<shortcut showcmd=\"hide\"/>\r\n"},
      {"<shortcut showcmd='scMax'/>", TxoShowCmd::scNormal, "<shortcut/>\r\n"},
      {"<shortcut showcmd='normal'/>", TxoShowCmd::scNormal, "<shortcut/>\r\n"},
  };
  for (const Case& c : cases) {
    auto shortcut = Load<TxoShortcut>(c.shortcut);
    EXPECT_EQ(shortcut->ShowCmd, c.read) << c.shortcut;
    EXPECT_EQ(shortcut->AsXML("shortcut"), c.written) << c.shortcut;
  }

  // The flag list is split at commas and spaces are trimmed; names match without regard to case,
  // and the empty entry and the unknown 'bogus' are dropped.
  auto file = Load<TxoFile>("<file flags=' shared , Dont_Overwrite,,bogus' action='remove'/>");
  EXPECT_EQ(file->Flags, (TxoFlags{TxoFlag::flShared, TxoFlag::flDontOverwrite}));
  EXPECT_EQ(file->Action, TxoAction::acRemove);
  // Flags are written as dont_overwrite,shared although they were read in the other order, and
  // action comes before flags.
  EXPECT_EQ(file->AsXML("file"), "<file action=\"remove\" flags=\"dont_overwrite,shared\"/>\r\n");
  // Adding with no flags writes neither.
  file = Load<TxoFile>("<file src='a' dst='b' action='add' flags=''/>");
  EXPECT_EQ(file->AsXML("file"), "<file dst=\"b\" src=\"a\"/>\r\n");

  auto runApp = Load<TxoRunApp>("<runapp whenstart='before_dialogs'/>");
  // Underscored value names such as before_dialogs map to the enumerators.
  EXPECT_EQ(runApp->WhenStart, TxoWhenStart::wsBeforeDialogs);

  TxoMainDatabase database;
  // Merge reads attributes onto an existing database, and the value 'IsRegServers' matches without
  // regard to case.
  database.Merge(*Parse("<xo2project installstate='IsRegServers' rebootonfinish='1'/>"));
  EXPECT_EQ(database.InstallState, TxoInstallState::isRegServers);
  // A value assigned directly is written in lowercase, next to rebootonfinish as it was merged.
  database.InstallState = TxoInstallState::isRunAppBeforeInstall;
  EXPECT_EQ(database.AsXML("xo2project"),
            "<xo2project installstate=\"isrunappbeforeinstall\" rebootonfinish=\"1\"/>\r\n");
}

TEST(XOClasses, ComponentNameFollowsItsFirstID) {
  TxoComponent component;
  // The first SetID on a component that has no name copies the ID into Name.
  component.SetID("c1");
  EXPECT_EQ(component.Name, "c1");
  component.SetID("c2");
  EXPECT_EQ(component.Name, "c1");  // a name once given stays
  // With Name cleared, setting the ID it already holds leaves Name empty, which shows that the
  // copy depends on the ID changing and not on Name being empty.
  component.Name.clear();
  component.SetID("c2");
  EXPECT_EQ(component.Name, "");  // the same ID again changes nothing

  // An explicit name wins whether it comes before or after id in the element.
  EXPECT_EQ(Load<TxoComponent>("<component id='x'/>")->Name, "x");
  EXPECT_EQ(Load<TxoComponent>("<component name='N' id='x'/>")->Name, "N");
  EXPECT_EQ(Load<TxoComponent>("<component id='x' name='N'/>")->Name, "N");

  // A component read with an id and a condition, with one file flagged shared and
  // dont_overwrite.
  auto read = Load<TxoComponent>(
      "<component id='c1' condition='Windows'><files><file flags='shared,dont_overwrite'/>"
      "</files></component>");
  // The name copied from the id becomes a real property and is written; nested lists are indented
  // by one more tab at each level.
  EXPECT_EQ(read->AsXML("component"),
            "<component condition=\"Windows\" id=\"c1\" name=\"c1\">\r\n"
            "\t<files>\r\n"
            "\t\t<file flags=\"dont_overwrite,shared\"/>\r\n"
            "\t</files>\r\n"
            "</component>\r\n");
}

TEST(XOClasses, BuiltInVariablesAreNeitherWrittenNorCopied) {
  TxoMainDatabase database;
  database.Variables.SetValue("AppName", "Demo");
  database.Variables.SetValue("Windows", "C:\\WINDOWS");
  // Items(1) is "Windows" by insertion order; marking it BuiltIn keeps it out of the written XML
  // and out of the copy below.
  database.Variables.Items(1).BuiltIn = true;
  EXPECT_EQ(database.AsXML("xo2project"),
            "<xo2project>\r\n\t<variables>\r\n\t\t<var name=\"AppName\" value=\"Demo\"/>\r\n"
            "\t</variables>\r\n</xo2project>\r\n");
  TxoSilentSettings settings;
  // Assign copies only the variables that are not built in and puts each copy under the settings
  // list as its owner.
  settings.Variables.Assign(database.Variables);
  ASSERT_EQ(settings.Variables.Count(), 1u);
  EXPECT_EQ(settings.Variables.Items(0).Name(), "AppName");
  EXPECT_EQ(settings.Variables.Items(0).Owner(), &settings.Variables);
}

TEST(XOClasses, VariablesMergeByNameAndCondition) {
  TxoMainDatabase database;
  // The second merge matches by name without regard to case and by condition: 'b' with condition x
  // replaces B, 'a' with no condition replaces A and keeps the new spelling, and 'A' with
  // condition y is a new third entry.
  database.Merge(*Parse("<xo2project><variables><var name='A' value='1'/>"
                        "<var name='B' value='2' condition='x'/></variables></xo2project>"));
  database.Merge(*Parse("<xo2project><variables><var name='b' value='3' condition='x'/>"
                        "<var name='A' value='4' condition='y'/><var name='a' value='5'/>"
                        "</variables></xo2project>"));
  ASSERT_EQ(database.Variables.Count(), 3u);
  EXPECT_EQ(database.Variables.Items(0).Name(), "a");
  EXPECT_EQ(database.Variables.Items(0).Value, "5");
  EXPECT_EQ(database.Variables.Items(1).Name(), "b");
  EXPECT_EQ(database.Variables.Items(1).Value, "3");
  EXPECT_EQ(database.Variables.Items(2).Condition, "y");
  // A condition differing only in case is another condition.
  database.Merge(*Parse("<p><variables><var name='A' condition='Y'/></variables></p>"));
  EXPECT_EQ(database.Variables.Count(), 4u);
}

TEST(XOClasses, ConditionsGateVariableLookup) {
  TxoVariables variables(nullptr);
  variables.Assign(*Parse("<variables><var name='Path' value='env' type='envvar'/>"
                          "<var name='Path' value='off' condition='no'/>"
                          "<var name='PATH' value='on' condition='yes'/></variables>"));
  // The global switch and the evaluator are saved and put back at the end so that other tests see
  // the earlier state; only EXPECTs run in between, so the restore is never skipped.
  const bool savedEnabled = ConditionsEnabled;
  std::vector<std::string> asked;
  const TConditionEvaluator evaluator = [&asked](const std::string& condition) {
    asked.push_back(condition);
    // Records every condition it is asked about, and only "yes" holds.
    return condition == "yes";
  };
  // InstallConditionEvaluator returns the evaluator that it replaces.
  const TConditionEvaluator* replaced = InstallConditionEvaluator(&evaluator);
  ConditionsEnabled = false;
  // The envvar entry is passed over in every lookup here, and the first remaining entry whose
  // condition holds is returned; the name matches without regard to case.
  EXPECT_EQ(variables.FindByName("path")->Value, "off");  // conditions off: all hold
  EXPECT_TRUE(asked.empty());
  ConditionsEnabled = true;
  EXPECT_EQ(variables.FindByName("path")->Value, "on");
  EXPECT_EQ(variables.FindByName("path")->Value, "on");
  // Each lookup evaluates conditions in list order up to the first one that holds: "no" fails,
  // then "yes" holds.
  EXPECT_EQ(asked, (std::vector<std::string>{"no", "yes", "no", "yes"}));  // never cached
  EXPECT_EQ(variables.FindByName("missing"), nullptr);
  InstallConditionEvaluator(nullptr);
  // With no evaluator installed, every condition holds, just as when conditions are off.
  EXPECT_EQ(variables.FindByName("path")->Value, "off");  // no evaluator: all hold
  ConditionsEnabled = savedEnabled;
  InstallConditionEvaluator(replaced);
}

TEST(XOClasses, LookupsByIDAndName) {
  TxoMainDatabase database;
  database.Merge(*Parse(
      "<xo2project><components><component id='Core'/><component id='core' name='second'/>"
      "</components><packages><package filename='main.exe'/><package filename='Data1.xop'>"
      "<fileinfos><fileinfo name='A.DLL' version='1.0'/></fileinfos></package></packages>"
      "</xo2project>"));
  // FindByID ignores case and returns the first match, so it never reaches the second 'core'.
  EXPECT_EQ(database.Components.FindByID("CORE"), &database.Components.Items(0));
  EXPECT_EQ(database.Components.FindByID("none"), nullptr);
  // FindByFileName also ignores case; the package it finds is owned by the list, and the list is
  // owned by the database.
  TxoPackage* package = database.Packages.FindByFileName("DATA1.XOP");
  ASSERT_EQ(package, &database.Packages.Items(1));
  EXPECT_EQ(package->Owner(), &database.Packages);
  EXPECT_EQ(package->Owner()->Owner(), &database);
  ASSERT_NE(package->FileInfos.FindByName("a.dll"), nullptr);
  EXPECT_EQ(package->FileInfos.FindByName("a.dll")->Version, "1.0");
  EXPECT_EQ(package->FileInfos.FindByName("b.dll"), nullptr);
}

// Lookups by name agree with a scan in list order while the list grows, loses items and renames
// them, with many items under one name.
TEST(XOClasses, NameLookupsFollowAddsDeletesAndRenames) {
  TxoFileInfos infos(nullptr);
  auto scan = [&infos](std::string_view name) -> TxoFileInfo* {
    for (TxoFileInfo& info : infos) {
      if (host::AnsiSameText(info.Name(), name)) return &info;
    }
    return nullptr;
  };
  // There are 2000 items over 700 names: file0 to file599 occur three times each, file600 to
  // file699 twice.
  for (int i = 0; i < 2000; ++i) infos.Add().SetName("file" + std::to_string(i % 700) + ".dll");
  EXPECT_EQ(infos.FindByName("FILE5.DLL"), scan("file5.dll"));  // the index is made here
  // Deleting from the back keeps the lower indices valid while the loop runs; this removes every
  // third position, 667 items (0, 3, … 1998), and leaves 1333.
  for (size_t i = infos.Count(); i-- > 0;) {
    if (i % 3 == 0) infos.Delete(i);
  }
  // Every fifth remaining item, 267 in all, is renamed to Moved0…Moved10 in a different case;
  // because 5 and 11 share no factor, all 11 names occur, as the ASSERT below expects.
  for (size_t i = 0; i < infos.Count(); i += 5) {
    infos.Items(i).SetName("Moved" + std::to_string(i % 11) + ".DLL");
  }
  // These 300 new items reuse file0 to file299, so those names have entries both before and after
  // the deletions, and FindByName must still return the first one in list order.
  for (int i = 0; i < 300; ++i) infos.Add().SetName("file" + std::to_string(i) + ".dll");
  for (int i = 0; i < 700; ++i) {
    const std::string name = "FILE" + std::to_string(i) + ".dll";
    EXPECT_EQ(infos.FindByName(name), scan(name)) << name;
  }
  for (int i = 0; i < 11; ++i) {
    const std::string name = "moved" + std::to_string(i) + ".dll";
    ASSERT_NE(scan(name), nullptr);
    EXPECT_EQ(infos.FindByName(name), scan(name)) << name;
  }
  EXPECT_EQ(infos.FindByName("absent.dll"), nullptr);
}

// Packed records read, find and write as the items they stand for would: the first of each name
// without regard to case, items before records, and the same document when written.
TEST(XOClasses, PackedFileInfosBehaveLikeItems) {
  // There are 302 children: a fileinfo with no name, a non-fileinfo element, and 300 records named
  // f0…f119 with F used for odd i, so names 0–59 occur three times and 60–119 twice; every seventh
  // record also has an escaped font name and assembly data.
  std::string list = "<fileinfos><fileinfo version='v-empty' size='7'/><other name='skipped.dll'/>";
  for (int i = 0; i < 300; ++i) {
    list += "<fileinfo name='" + std::string(i % 2 ? "F" : "f") + std::to_string(i % 120) +
            ".dll' version='" + std::to_string(i) + "' size='" + std::to_string(i * 10) + "'" +
            (i % 7 == 0 ? " fontname='Font &#x26; \"Co\"' assemblydata='a,b'" : "") + "/>";
  }
  list += "</fileinfos>";
  TxoPackage items(nullptr);
  // One package reads the list as items through Merge; the other packs each child element as a
  // record without creating any items, and both must write the same document.
  items.Merge(*Parse("<db>" + list + "</db>"));
  TxoPackage packed(nullptr);
  const auto tree = Parse(list);
  for (const TXMLTag& child : tree->Children()) packed.FileInfos.Pack(child);
  EXPECT_EQ(packed.FileInfos.Count(), 0u);
  EXPECT_EQ(packed.FileInfos.PackedCount(), 301u);
  EXPECT_EQ(packed.AsXML("db"), items.AsXML("db"));

  // The empty name, an absent name and the non-fileinfo element's name are checked along with
  // every F name; each must be found either as both an item and a record or as neither.
  std::vector<std::string> names = {"", "absent.dll", "SKIPPED.DLL"};
  for (int i = 0; i < 120; ++i) names.push_back("F" + std::to_string(i) + ".DLL");
  for (const std::string& name : names) {
    const TxoFileInfo* item = items.FileInfos.FindByName(name);
    const std::optional<TFileInfoView> record = packed.FileInfos.FindInfo(name);
    ASSERT_EQ(record.has_value(), item != nullptr) << name;
    if (!item) continue;
    EXPECT_EQ(record->Name, item->Name()) << name;
    EXPECT_EQ(record->Version, item->Version) << name;
    EXPECT_EQ(record->FontName, item->FontName) << name;
    EXPECT_EQ(record->AssemblyData, item->AssemblyData) << name;
    EXPECT_EQ(record->Size, item->Size) << name;
  }

  // An item added after packing comes before the records of the same name whatever its case, while
  // other names still resolve to records: F6's first record is i = 6, with version "6".
  TxoFileInfo& added = packed.FileInfos.Add();
  added.SetName("f5.DLL");
  added.Version = "item";
  EXPECT_EQ(packed.FileInfos.FindInfo("F5.dll")->Version, "item");
  EXPECT_EQ(packed.FileInfos.FindInfo("F6.dll")->Version, "6");
  // Clear drops the packed records as well as the items.
  packed.FileInfos.Clear();
  EXPECT_EQ(packed.FileInfos.PackedCount(), 0u);
  EXPECT_FALSE(packed.FileInfos.FindInfo("F6.dll").has_value());
  EXPECT_EQ(packed.AsXML("db"), "<db/>\r\n");
}

TEST(XOClasses, PluginConfiguration) {
  auto plugin = Load<TxoPlugin>(
      "<plugin id='ui'><config><paramgroup name='Main'><param name='Width' value='400'/>"
      "<param name='width' value='second'/><param name='Title' value='Setup'/></paramgroup>"
      "<paramgroup name='Empty'/></config>"
      "<customconfig Mode='x'><page id='1'>Hello <b>world</b></page></customconfig></plugin>");
  const TxoPluginSimpleConfig& config = plugin->Config;
  // Group and parameter names match without regard to case, and of the two 'Width' entries the
  // first, "400", wins; a missing group or parameter gives the default passed in.
  EXPECT_EQ(config.GetParam("main", "WIDTH", "d"), "400");
  EXPECT_EQ(config.GetParam("main", "Height", "d"), "d");
  EXPECT_EQ(config.GetParam("Other", "Width", "d"), "d");
  // Group names come in document order, as written, including the group that has no parameters.
  EXPECT_EQ(config.GetGroupNames(), (std::vector<std::string>{"Main", "Empty"}));
  // Parameter names are kept as written, duplicates included.
  EXPECT_EQ(config.GetParamNames("MAIN"), (std::vector<std::string>{"Width", "width", "Title"}));
  EXPECT_TRUE(config.GetParamNames("Missing").empty());
  // ParamGroup stays empty after reading, even though GetParam finds the groups read under
  // <config>.
  EXPECT_EQ(config.ParamGroup.Count(), 0u);
  ASSERT_TRUE(plugin->CustomConfig);
  // The custom configuration is kept as a raw tag: attribute names keep their case ('Mode'), text
  // is written on its own line at column 0, and elements are indented by one tab per level.
  EXPECT_EQ(plugin->CustomConfig->AsXML(),
            "<customconfig Mode=\"x\">\r\n\t<page id=\"1\">\r\nHello\r\n\t\t<b>\r\nworld\r\n"
            "\t\t</b>\r\n\t</page>\r\n</customconfig>\r\n");
  // The group without parameters is a list without items, which is not written.
  EXPECT_EQ(plugin->AsXML("plugin"),
            "<plugin id=\"ui\">\r\n"
            "\t<config>\r\n"
            "\t\t<paramgroup name=\"Main\">\r\n"
            "\t\t\t<param name=\"Width\" value=\"400\"/>\r\n"
            "\t\t\t<param name=\"width\" value=\"second\"/>\r\n"
            "\t\t\t<param name=\"Title\" value=\"Setup\"/>\r\n"
            "\t\t</paramgroup>\r\n"
            "\t</config>\r\n"
            "\t<customconfig Mode=\"x\">\r\n"
            "\t\t<page id=\"1\">\r\n"
            "Hello\r\n"
            "\t\t\t<b>\r\n"
            "world\r\n"
            "\t\t\t</b>\r\n"
            "\t\t</page>\r\n"
            "\t</customconfig>\r\n"
            "</plugin>\r\n");
}

TEST(XOClasses, ClearEmptiesTheModelAndForgetsTheActiveInstallType) {
  TxoMainDatabase database;
  database.Merge(*Parse("<xo2project activeinstalltype='full'><installtypes>"
                        "<installtype id='full' default='1'><features><feature id='f'/></features>"
                        "</installtype></installtypes></xo2project>"));
  // Active points into the list, so Clear has to reset it together with the items it points at.
  database.InstallTypes.Active = &database.InstallTypes.Items(0);
  EXPECT_TRUE(database.InstallTypes.Items(0).Default);
  EXPECT_EQ(database.InstallTypes.Items(0).Features.Items(0).ID(), "f");
  database.Clear();
  EXPECT_EQ(database.InstallTypes.Count(), 0u);
  EXPECT_EQ(database.InstallTypes.Active, nullptr);
  EXPECT_EQ(database.ActiveInstallType, "");
  // Clear keeps the list's owner link to the database.
  EXPECT_EQ(database.InstallTypes.Owner(), &database);
}

// The text is in exactly the form AsXML writes: CRLF line ends, tab indentation, attributes in
// name order, and single quotes around values that contain double quotes; the feature's component
// reference shows a name copied from its id.
constexpr std::string_view kProject =
    "<xo2project activeinstalltype=\"typical\" version=\"2.1\">\r\n"
    "\t<components>\r\n"
    "\t\t<component condition='OSPlatform = \"NT\"' id=\"core\" name=\"Core files\" "
    "package=\"main.exe\">\r\n"
    "\t\t\t<files>\r\n"
    "\t\t\t\t<file dst=\"%ProgramFiles%\\Demo\\demo.exe\" flags=\"dont_overwrite,shared\" "
    "src=\"data\\demo.exe\"/>\r\n"
    "\t\t\t\t<file action=\"remove\" dst=\"%System%\\old.dll\"/>\r\n"
    "\t\t\t</files>\r\n"
    "\t\t\t<inifiles>\r\n"
    "\t\t\t\t<ini file=\"%Windows%\\demo.ini\" param=\"Path\" section=\"Main\" "
    "value='say \"hi\"'/>\r\n"
    "\t\t\t</inifiles>\r\n"
    "\t\t\t<registry>\r\n"
    "\t\t\t\t<reg key=\"HKLM\\SOFTWARE\\Demo\\\" param=\"Count\" type=\"int\" value=\"3\"/>\r\n"
    "\t\t\t</registry>\r\n"
    "\t\t\t<runapps>\r\n"
    "\t\t\t\t<runapp cmdline=\"setup2.exe\" flags=\"dont_wait\" showcmd=\"min\" "
    "whenstart=\"before_install\"/>\r\n"
    "\t\t\t</runapps>\r\n"
    "\t\t\t<shortcuts>\r\n"
    "\t\t\t\t<shortcut cmdline=\"%ProgramFiles%\\Demo\\demo.exe\" hotkey=\"1604\" "
    "name=\"%ProgramsMenu%\\Demo\" showcmd=\"max\"/>\r\n"
    "\t\t\t</shortcuts>\r\n"
    "\t\t</component>\r\n"
    "\t</components>\r\n"
    "\t<features>\r\n"
    "\t\t<feature description=\"Everything\" id=\"all\" name=\"All\" required=\"1\">\r\n"
    "\t\t\t<components>\r\n"
    "\t\t\t\t<component id=\"core\" name=\"core\"/>\r\n"
    "\t\t\t</components>\r\n"
    "\t\t\t<features>\r\n"
    "\t\t\t\t<feature id=\"docs\"/>\r\n"
    "\t\t\t</features>\r\n"
    "\t\t</feature>\r\n"
    "\t</features>\r\n"
    "\t<installtypes>\r\n"
    "\t\t<installtype default=\"1\" id=\"typical\">\r\n"
    "\t\t\t<features>\r\n"
    "\t\t\t\t<feature id=\"all\"/>\r\n"
    "\t\t\t</features>\r\n"
    "\t\t</installtype>\r\n"
    "\t</installtypes>\r\n"
    "\t<launchconditions>\r\n"
    "\t\t<launchcondition condition=\"AdminRights\" msg=\"Administrators only.\"/>\r\n"
    "\t</launchconditions>\r\n"
    "\t<packages>\r\n"
    "\t\t<package filename=\"main.exe\" needed=\"1\" presetupsize=\"40960\">\r\n"
    "\t\t\t<plugins>\r\n"
    "\t\t\t\t<plugin id=\"wizard\">\r\n"
    "\t\t\t\t\t<config>\r\n"
    "\t\t\t\t\t\t<paramgroup name=\"Main\">\r\n"
    "\t\t\t\t\t\t\t<param name=\"Title\" value=\"Demo&#x0D;&#x0A;Setup\"/>\r\n"
    "\t\t\t\t\t\t</paramgroup>\r\n"
    "\t\t\t\t\t</config>\r\n"
    "\t\t\t\t</plugin>\r\n"
    "\t\t\t</plugins>\r\n"
    "\t\t</package>\r\n"
    "\t</packages>\r\n"
    "\t<variables>\r\n"
    "\t\t<var name=\"AppName\" value=\"Demo &#x26; Co\"/>\r\n"
    "\t\t<var defvalue=\"C:\\Demo\" name=\"InstallDir\" regkey=\"HKLM\\SOFTWARE\\Demo\" "
    "regparam=\"Dir\" type=\"reg\"/>\r\n"
    "\t\t<var action=\"remove\" flags=\"add_path\" name=\"PATH\" value=\"%InstallDir%\" "
    "type=\"envvar\"/>\r\n"
    "\t</variables>\r\n"
    "</xo2project>\r\n";

TEST(XOClasses, AProjectWrittenAndReadBackGivesTheSameText) {
  TxoMainDatabase database;
  database.Merge(*Parse(kProject));
  EXPECT_EQ(database.AsXML(kProjectRootName), kProject);
  // Character references are decoded when read and written back as references, as the comparison
  // above proves.
  EXPECT_EQ(database.Variables.Items(0).Value, "Demo & Co");
  EXPECT_EQ(database.Packages.Items(0).Plugins.Items(0).Config.GetParam("main", "title", ""),
            "Demo\r\nSetup");

  TxoMainDatabase copy;
  // Copying with Assign, then writing, and reading the written copy back all give the original
  // text again.
  copy.Assign(database);
  EXPECT_EQ(copy.AsXML(kProjectRootName), kProject);
  TxoMainDatabase reread;
  reread.Assign(*Parse(copy.AsXML(kProjectRootName)));
  EXPECT_EQ(reread.AsXML(kProjectRootName), kProject);
}

TEST(XOClasses, PackageDatabasesMergeIntoTheirPackage) {
  TxoMainDatabase database;
  database.Merge(*Parse(kProject));
  // A package-level document merges into the package's own lists: plugins read earlier stay, the
  // new component and fileinfo land in the package, and 'appname' changes only the package's
  // variable and not the database's 'AppName'.
  TxoPackage& package = database.Packages.Items(0);
  package.Merge(*Parse("<db><components><component id='extra'/></components>"
                       "<variables><var name='appname' value='Changed'/></variables>"
                       "<fileinfos><fileinfo name='demo.exe' size='1024'/></fileinfos></db>"));
  EXPECT_EQ(package.Plugins.Count(), 1u);
  EXPECT_EQ(package.Components.Items(0).ID(), "extra");
  EXPECT_EQ(package.Variables.Items(0).Value, "Changed");
  EXPECT_EQ(package.FileInfos.Items(0).Size, 1024);
  EXPECT_EQ(database.Variables.Items(0).Value, "Demo & Co");
}

// Builds depth levels of <feature><features> inside one top-level features list; a depth of 0
// gives only the root and that list.
std::string NestedFeatures(int depth) {
  std::string text = "<xo2project><features>";
  for (int i = 0; i < depth; ++i) text += "<feature><features>";
  for (int i = 0; i < depth; ++i) text += "</features></feature>";
  return text + "</features></xo2project>";
}

// Features nest as deep as the object layer allows (each level a list and a feature below the
// database); reading, writing, copying and releasing them run on a thread whose stack a recursion
// that deep would overflow.
TEST(XOClasses, FeaturesNestedAsDeepAsAllowedAreReadWrittenCopiedAndReleased) {
  // Each level costs two objects, a list and a feature, and the database takes one more, hence
  // (limit - 1) / 2 with integer division.
  constexpr int kDepth = static_cast<int>(kMaxObjectNesting - 1) / 2;
  int depth = 0;
  bool sameWhenWrittenAgain = false;
  // The last argument, 512 * 1024, sets the stack size of the thread that runs the lambda.
  test::RunOnSmallStack([&] {
    auto database = std::make_unique<TxoMainDatabase>();
    database->Merge(*Parse(NestedFeatures(kDepth)));
    auto copy = std::make_unique<TxoMainDatabase>();
    copy->Assign(*database);
    sameWhenWrittenAgain = copy->AsXML(kProjectRootName) == database->AsXML(kProjectRootName);
    // The original is released on the small stack so that destroying the deep tree is checked too;
    // the copy is released when the lambda returns, still on that thread.
    database.reset();
    // Counts levels by following the single feature of each features list until a list no longer
    // holds exactly one item.
    for (const TxoFeatures* level = &copy->Features; level->Count() == 1;
         level = &level->Items(0).Features) {
      ++depth;
    }
  }, 512 * 1024);
  EXPECT_EQ(depth, kDepth);
  EXPECT_TRUE(sameWhenWrittenAgain);
}

// One level more is refused at the element that opens it, also in a document 20,000 levels deep,
// instead of filling memory and every walk over the tree.
TEST(XOClasses, FeaturesNestedDeeperThanAllowedAreRefused) {
  constexpr int kDepth = static_cast<int>(kMaxObjectNesting - 1) / 2;
  // The element's place: after "<xo2project><features>" and kDepth levels of 19 bytes each.
  const std::string kPlace = " Line 1, position " + std::to_string(22 + kDepth * 19 + 1) + ".";
  for (const int depth : {kDepth + 1, 20000}) {
    TxoMainDatabase database;
    try {
      database.Merge(*Parse(NestedFeatures(depth)));
      // Reached only if no exception was thrown.
      ADD_FAILURE() << depth << " levels were accepted";
    } catch (const TXMLParserError& error) {
      EXPECT_EQ(std::string(error.what()), "Objects are nested more than 1000 levels deep." + kPlace);
    }
    // A failed merge must not leave the database marked as merging.
    EXPECT_FALSE(database.Merging());
  }
}

}  // namespace
}  // namespace tessaly

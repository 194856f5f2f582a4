// tessaly schema: the reference of the project format, generated from the schema the engine binds
// (the published properties of the database classes), with a short explanation of each element.
// docs/project-format.md holds its output; a test keeps the two equal.
#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "database/XOClasses.h"
#include "platform/Codepage.h"
#include "tools/tessaly/CommandSupport.h"
#include "tools/tessaly/Commands.h"

namespace tessaly::tools {

namespace {

// Printed by RunSchema for `--help`. The reference itself is built by Reference, not taken from
// this text.
constexpr char kUsage[] =
    "Usage: tessaly schema\n"
    "\n"
    "Prints the reference of the project format in Markdown: every element of main.xml, db.xml\n"
    "and the silent settings (\".sss\"), its attributes with their kinds and values, and the\n"
    "elements it holds, as the engine reads them. docs/project-format.md holds this text.\n";

// What each class stands for, in a sentence or two.
const std::map<std::string_view, std::string_view>& Explanations() {
  // Keyed by the class name that `cls.Name()` returns in Reference. A class without an entry still
  // gets its heading and table, but no paragraph. The function-local static is built once, on the
  // first call.
  static const std::map<std::string_view, std::string_view> kText = {
      {"TxoMainDatabase",
       "The project database, `main.xml` (stored as \"main.pdb\"). Its root is `<xo2project>`; the "
       "engine merges it whatever the root is called."},
      {"TxoPackage",
       "A package: in `main.xml` an entry of `<packages>` (the first one stands for the setup "
       "program itself, the others for \".xop\" files); a package's own database, `db.xml`, has "
       "the same content under any root: its plug-ins, variables and components."},
      {"TxoSilentSettings",
       "The silent settings (\".sss\", root `<silentsettings>`): what a repair or an unattended "
       "run (`/settings:FILE`) applies: variables, the install type and the selected features."},
      {"TxoVariable",
       "A variable. Values may refer to other variables as `%Name%` and are expanded when read. "
       "`type=\"reg\"` reads the value from `regkey`/`regparam`, `type=\"ini\"` from "
       "`inifile`/`inisection`/`iniparam` (`defvalue` when missing); `type=\"envvar\"` is an "
       "environment change of the installation (with `flags=\"add_path\"` the value is added to "
       "a path list). Several variables may share a name with different conditions: the first "
       "whose condition holds counts."},
      {"TxoComponent",
       "A unit of installation: its files, registry values, INI entries, shortcuts and programs. "
       "Its data files lie in `data/<id>/` of the package `package` names."},
      {"TxoFile",
       "A file to install: `src` is relative to the component's data folder (wildcards take "
       "whole folders: `docs\\*.*` to `%InstallPath%\\docs\\*.*`), `dst` the full target path."},
      {"TxoReg", "A registry value: `key` (HKLM\\..., HKCU\\...), `param` (the value's name) and `value`."},
      {"TxoIni", "An INI entry: `file`, `section`, `param`, `value`."},
      {"TxoShortcut",
       "A shortcut: `name` is its path without \".lnk\" (e.g. `%ProgramsMenu%\\App\\App`), "
       "`cmdline` the program."},
      {"TxoRunApp", "A program run at `whenstart`; `check_exitcode` in `flags` fails the run on a non-zero exit code."},
      {"TxoFeature",
       "A part of the product the user can choose: the components it installs and its "
       "sub-features. Inside `<installtype>`, `<depends>` and the silent settings, a `<feature>` "
       "only refers to a feature by `id`."},
      {"TxoInstallType", "A named choice of features (Full, Typical, ...); `default=\"1\"` is chosen at the start."},
      {"TxoLaunchCondition", "A condition the installation needs: when it fails, `msg` is shown and the run ends."},
      {"TxoPlugin",
       "A plug-in (a dialog set, a custom action): its library lies in `presetup/plugins/<n>/` of "
       "the package, `<n>` the entry's place in the list from 0. The `id` is the one the library "
       "reports. The terminal installer's id is `TerminalUI`."},
      {"TxoPluginSimpleConfig", "A plug-in's parameters in named groups."},
      {"TxoParamGroup", "A group of a plug-in's parameters."},
      {"TxoParam", "One parameter: `name` and `value`."},
      {"TxoFileInfo", "Written by the builder into each package's database: a data file's size, version and font name."},
  };
  return kText;
}

// Gives the text of an attribute's second table column. Enumerations and sets list their value
// names with `enumPrefix` cut off and lowered: with a prefix "it" and the value "itFull", the cell
// reads `full`. Booleans, which are enumerations, are told apart by `property.boolean`. Any kind
// not listed gives an empty cell.
std::string KindOf(const TPropInfo& property) {
  const auto values = [&]() {
    std::string text;
    for (size_t i = 0; i < property.valueNames.size(); ++i) {
      std::string_view name = property.valueNames[i];
      // `std::min` keeps `remove_prefix` within the name when a value name is shorter than the
      // prefix.
      name.remove_prefix(std::min(property.enumPrefix.size(), name.size()));
      // The first value gets no separator, so three values read "`a`, `b`, `c`".
      text += (i ? ", " : "") + std::string("`") + host::AnsiLower(name) + "`";
    }
    return text;
  };
  switch (property.kind) {
    case TPropKind::kString:
      // Only a string property whose lowered name is "condition" is described as an expression;
      // every other string is plain text.
      return property.lowerName == "condition" ? "condition (an expression)" : "text";
    case TPropKind::kInteger:
      return "number";
    case TPropKind::kEnumeration:
      return property.boolean ? "boolean: `1` or `0`" : "one of " + values();
    case TPropKind::kSet:
      return "comma-separated, any of " + values();
    case TPropKind::kChar:
      return "character";
    case TPropKind::kFloat:
      return "decimal number";
    default:
      return "";
  }
}

// A set `xmlName` wins over the property name and is lowered here; `lowerName` is used as it
// stands.
std::string XmlName(const TPropInfo& property) {
  return property.xmlName.empty() ? property.lowerName : host::AnsiLower(property.xmlName);
}

// A class counts as a list when its list item names a class. Reference then takes its item element
// as the first child and does not list the class's object properties.
bool IsList(const TClassInfo& cls) { return cls.ListItem().itemClass != nullptr; }

// Properties only the engine sets while it runs, or the builder writes.
bool EngineOnly(const TClassInfo& cls, const TPropInfo& property) {
  // These are left out of the reference. Only the two classes checked below have such properties;
  // every other class keeps all of its properties.
  static const std::set<std::string> kMainDatabase = {"installstate", "installstatedata", "password",
                                                       "tempbackuppath", "tempfontspath", "tempgacpath"};
  static const std::set<std::string> kPackage = {"temppath", "fullfilename", "needed", "prepared",
                                                  "presetupsize", "datasize", "flags", "fileinfos"};
  if (cls.Name() == "TxoMainDatabase") return kMainDatabase.contains(property.lowerName);
  if (cls.Name() == "TxoPackage") return kPackage.contains(property.lowerName);
  return false;
}

// Walks the schema breadth first from the three document roots and writes one Markdown section per
// pair of class and element name. It returns the whole text: the fixed introduction followed by
// the sections.
std::string Reference() {
  std::string out =
      "# The project format\n"
      "\n"
      "Generated by `tessaly schema` from the schema the engine binds; `tessaly check PROJECT`\n"
      "reports every element, attribute or value that is not in it. Element and attribute names\n"
      "are read without regard to case. Attributes at their defaults may be left out: texts are\n"
      "empty, numbers and booleans 0, enumerations their first value. Conditions are expressions\n"
      "of the installer's language (`%Var% = 'x' and FileExists('%InstallPath%\\app.exe')`); an\n"
      "empty condition always holds. Values refer to variables as `%Name%`.\n"
      "\n"
      "A project folder holds `main.xml` (the project database), optionally `db.xml` (the main\n"
      "package's own database: its plug-ins), `presetup/` (the files the engine unpacks first:\n"
      "`plugins/<n>/`, `lng/<CODE>.lng`, ...), `data/<ComponentID>/` (each component's files) and\n"
      "`packages/<Name>/` (a further package with its own `db.xml`, `presetup/` and `data/`).\n";
  // A class still to document, with the element name it appears under; that name becomes the
  // section's heading.
  struct Pending {
    const TClassInfo* cls;
    std::string element;
  };
  // The order of these three roots fixes the order of the first three sections.
  std::vector<Pending> pending = {{&TxoMainDatabase::StaticClass(), "xo2project"},
                                  {&TxoPackage::StaticClass(), "package"},
                                  {&TxoSilentSettings::StaticClass(), "silentsettings"}};
  // Holds a "ClassName/element" key for each section already written. A class reached again under
  // the same element, including through a cycle, is written once. The same class under another
  // element name gets a section of its own.
  std::set<std::string> done;
  // The loop indexes by number, not by iterator, because it appends to `pending` while it runs,
  // and an append may reallocate the vector.
  for (size_t next = 0; next < pending.size(); ++next) {
    const TClassInfo& cls = *pending[next].cls;
    const std::string& element = pending[next].element;
    // `insert` reports `false` in `second` when the key was already present, which skips the
    // repeat.
    if (!done.insert(std::string(cls.Name()) + "/" + element).second) continue;
    std::vector<std::pair<std::string, const TClassInfo*>> children;
    // The item element is pushed first, so `children.front()` below is the item element whenever
    // the class is a list.
    if (IsList(cls)) {
      const TListItemInfo& item = cls.ListItem();
      children.emplace_back(std::string(item.element), &item.itemClass());
    }
    std::string attributes;
    for (const TPropInfo* property : cls.Properties()) {
      if (EngineOnly(cls, *property)) continue;
      // Simple properties become table rows. Object properties become child elements, except in a
      // list. Tag properties become children with no class; they are named but never documented
      // further.
      if (property->IsSimple()) {
        attributes += "| `" + XmlName(*property) + "` | " + KindOf(*property) + " |\n";
      } else if (property->kind == TPropKind::kObject && !IsList(cls)) {
        children.emplace_back(XmlName(*property), &property->objectClass());
      } else if (property->kind == TPropKind::kTag) {
        children.emplace_back(XmlName(*property), nullptr);
      }
    }
    out += "\n## `<" + element + ">`\n\n";
    const auto explained = Explanations().find(cls.Name());
    if (explained != Explanations().end()) out += std::string(explained->second) + "\n\n";
    // A list with no attributes of its own is described in one sentence, in place of a table and
    // an element line.
    if (IsList(cls) && attributes.empty()) {
      out += "A list of `<" + children.front().first + ">` elements.\n";
    }
    if (!attributes.empty()) out += "| attribute | value |\n|---|---|\n" + attributes;
    // The element line is skipped exactly when the one-sentence list description was written, so a
    // list's item element is named only once.
    if (!children.empty() && !(IsList(cls) && attributes.empty())) {
      // The blank line keeps the element line apart from a Markdown table just above it.
      out += std::string(attributes.empty() ? "" : "\n") + "Elements:";
      for (const auto& [name, childClass] : children) {
        out += " `<" + name + ">`";
        if (childClass == nullptr) out += " (any content, handed to the plug-in as it is)";
      }
      out += "\n";
    }
    // Children are queued only after the section is written, so all of a class's children appear
    // before their own children. Tag children carry no class and are never queued.
    for (const auto& [name, childClass] : children) {
      if (childClass != nullptr) pending.push_back({childClass, name});
    }
  }
  return out;
}

}  // namespace

// Help is checked first, so `--help` works even though the command otherwise takes no arguments. A
// failed write of the reference gives `ReportFailure`'s status.
int RunSchema(Arguments args) {
  if (WantsHelp(args)) {
    std::fputs(kUsage, stdout);
    return kExitOk;
  }
  if (!args.empty()) return ReportUsageError("schema", "takes no arguments", kUsage);
  return WriteStandardOutput(Reference()) ? kExitOk : ReportFailure("schema", "cannot write to standard output");
}

}  // namespace tessaly::tools

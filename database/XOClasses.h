// The project database: the object model of one installation and, through the XML binding, the
// schema of its documents.
//
// The same classes carry the project database "main.pdb" (merged into the run's MainDatabase), each
// package's "db.pdb" (merged into its TxoPackage), the saved engine state for resume
// (TxoMainDatabase under the root "xo2project") and the silent settings (TxoSilentSettings under
// the root "silentsettings").
//
// Attributes are the lower-cased property names unless a property declares another XML name; values
// at their defaults are never written; enumeration values are written in lower case without their
// prefix. Lookups by ID or name compare without regard to case and take the first match.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "database/XMLObject.h"

namespace tessaly {

inline constexpr std::string_view kProjectRootName = "xo2project";
inline constexpr std::string_view kSilentSettingsRootName = "silentsettings";

// ---------------------------------------------------------------------------------------------
// Conditions

// Evaluates a condition text (the installer's expression evaluator installs itself here).
using TConditionEvaluator = std::function<bool(const std::string& condition)>;

// Conditions count only while ConditionsEnabled is on and an evaluator is installed. The evaluator
// belongs to whoever installs it (the setup program's run, a tool that evaluates conditions, a
// test) and is installed for as long as it lives; every condition check of the database layer
// reaches it here, on any thread.
extern bool ConditionsEnabled;
// Installs `evaluator` (not owned; null: none) and answers the one it replaces.
const TConditionEvaluator* InstallConditionEvaluator(const TConditionEvaluator* evaluator);
const TConditionEvaluator* InstalledConditionEvaluator();

// Installs an evaluator for as long as the object lives, then puts back the one it replaced.
class ScopedConditionEvaluator {
 public:
  explicit ScopedConditionEvaluator(const TConditionEvaluator& evaluator)
      : replaced_(InstallConditionEvaluator(&evaluator)) {}
  ~ScopedConditionEvaluator() { InstallConditionEvaluator(replaced_); }
  ScopedConditionEvaluator(const ScopedConditionEvaluator&) = delete;
  ScopedConditionEvaluator& operator=(const ScopedConditionEvaluator&) = delete;

 private:
  const TConditionEvaluator* replaced_;
};

// An object that takes part in selection, lookup and installation only while its condition holds.
class TxoConditionObject : public TXMLObject {
 public:
  using TXMLObject::TXMLObject;

  std::string Condition;  // an expression; empty means always

  // True when conditions are off, the condition is empty or no evaluator is installed; otherwise
  // the evaluator's verdict, taken afresh on every call.
  bool CheckCondition() const;

  TESSALY_PUBLISHED(TxoConditionObject, TXMLObject,
                    Prop<&Self::Condition>("Condition"))
};

// ---------------------------------------------------------------------------------------------
// Install items

enum class TxoAction : uint8_t { acAdd, acRemove };
inline std::span<const std::string_view> XMLEnumNames(TxoAction) {
  static constexpr std::string_view kNames[] = {"add", "remove"};
  return kNames;
}

enum class TxoFlag : uint8_t {
  flDontLog,
  flNoVersion,
  flRegServer,
  flRegFont,
  flDontAsk,
  flDontOverwrite,
  flExternal,
  flShared,
  flDontWait,
  flCheckExitCode,
  flEncrypt,
  flAddPath,
};
inline std::span<const std::string_view> XMLEnumNames(TxoFlag) {
  static constexpr std::string_view kNames[] = {
      "dont_log", "no_version", "reg_server", "reg_font",       "dont_ask", "dont_overwrite",
      "external", "shared",     "dont_wait",  "check_exitcode", "encrypt",  "add_path"};
  return kNames;
}
using TxoFlags = TSet<TxoFlag>;

enum class TxoRegType : uint8_t { rtStr, rtInt, rtBin, rtMStr };
inline std::span<const std::string_view> XMLEnumNames(TxoRegType) {
  static constexpr std::string_view kNames[] = {"str", "int", "bin", "mstr"};
  return kNames;
}

enum class TxoShowCmd : uint8_t { scNormal, scMin, scMax, scHide };
inline std::span<const std::string_view> XMLEnumNames(TxoShowCmd) {
  static constexpr std::string_view kNames[] = {"scNormal", "scMin", "scMax", "scHide"};
  return kNames;
}

enum class TxoWhenStart : uint8_t {
  wsAfterInstall,
  wsBeforeInstall,
  wsBeforeUninstall,
  wsAfterUninstall,
  wsBeforeDialogs,
};
inline std::span<const std::string_view> XMLEnumNames(TxoWhenStart) {
  static constexpr std::string_view kNames[] = {"after_install", "before_install", "before_uninstall",
                                                "after_uninstall", "before_dialogs"};
  return kNames;
}

enum class TxoVarType : uint8_t { vtNormal, vtReg, vtIni, vtEnvVar };
inline std::span<const std::string_view> XMLEnumNames(TxoVarType) {
  static constexpr std::string_view kNames[] = {"vtNormal", "vtReg", "vtIni", "vtEnvVar"};
  return kNames;
}

// An install item: something the installation adds or removes.
class TxoActionObject : public TxoConditionObject {
 public:
  using TxoConditionObject::TxoConditionObject;

  TxoAction Action = TxoAction::acAdd;
  TxoFlags Flags;

  TESSALY_PUBLISHED(TxoActionObject, TxoConditionObject,
                    Prop<&Self::Action>("Action"),
                    Prop<&Self::Flags>("Flags"))
};

class TxoFile : public TxoActionObject {
 public:
  using TxoActionObject::TxoActionObject;

  std::string Src;
  std::string Dst;

  TESSALY_PUBLISHED(TxoFile, TxoActionObject,
                    Prop<&Self::Src>("Src"),
                    Prop<&Self::Dst>("Dst"))
};

class TxoReg : public TxoActionObject {
 public:
  using TxoActionObject::TxoActionObject;

  std::string Key;
  std::string Param;
  std::string Value;
  TxoRegType ParamType = TxoRegType::rtStr;

  TESSALY_PUBLISHED(TxoReg, TxoActionObject,
                    Prop<&Self::Key>("Key"),
                    Prop<&Self::Param>("Param"),
                    Prop<&Self::Value>("Value"),
                    Prop<&Self::ParamType>("ParamType").Xml("type"))
};

class TxoIni : public TxoActionObject {
 public:
  using TxoActionObject::TxoActionObject;

  std::string IniFile;
  std::string Section;
  std::string Param;
  std::string Value;

  TESSALY_PUBLISHED(TxoIni, TxoActionObject,
                    Prop<&Self::IniFile>("IniFile").Xml("file"),
                    Prop<&Self::Section>("Section"),
                    Prop<&Self::Param>("Param"),
                    Prop<&Self::Value>("Value"))
};

class TxoShortcut : public TxoActionObject {
 public:
  using TxoActionObject::TxoActionObject;

  std::string Name;
  std::string CmdLine;
  std::string Arg;
  std::string WorkDir;
  std::string IconFile;
  std::string Description;
  TxoShowCmd ShowCmd = TxoShowCmd::scNormal;
  int32_t Icon = 0;
  int32_t Hotkey = 0;

  TESSALY_PUBLISHED(TxoShortcut, TxoActionObject,
                    Prop<&Self::Name>("Name"),
                    Prop<&Self::CmdLine>("CmdLine"),
                    Prop<&Self::Arg>("Arg"),
                    Prop<&Self::WorkDir>("WorkDir"),
                    Prop<&Self::IconFile>("IconFile"),
                    Prop<&Self::Description>("Description"),
                    Prop<&Self::ShowCmd>("ShowCmd").Prefix("sc"),
                    Prop<&Self::Icon>("Icon"),
                    Prop<&Self::Hotkey>("Hotkey"))
};

class TxoRunApp : public TxoActionObject {
 public:
  using TxoActionObject::TxoActionObject;

  std::string CmdLine;
  std::string Arg;
  std::string WorkDir;
  std::string Msg;
  TxoShowCmd ShowCmd = TxoShowCmd::scNormal;
  TxoWhenStart WhenStart = TxoWhenStart::wsAfterInstall;

  TESSALY_PUBLISHED(TxoRunApp, TxoActionObject,
                    Prop<&Self::CmdLine>("CmdLine"),
                    Prop<&Self::Arg>("Arg"),
                    Prop<&Self::WorkDir>("WorkDir"),
                    Prop<&Self::Msg>("Msg"),
                    Prop<&Self::ShowCmd>("ShowCmd").Prefix("sc"),
                    Prop<&Self::WhenStart>("WhenStart"))
};

// A variable of the project, a package, the engine or the silent settings. Values are stored
// unexpanded; vtReg and vtIni read their value from the registry or an INI file, and vtEnvVar items
// describe environment changes of the installation (they are no variables for lookup).
class TxoVariable : public TxoActionObject {
 public:
  using TxoActionObject::TxoActionObject;

  // The name the list finds the variable by.
  const std::string& Name() const { return name_; }
  void SetName(std::string name) { SetKey(name_, std::move(name)); }
  std::string Value;
  std::string DefValue;
  std::string RegKey;
  std::string RegParam;
  std::string IniFile;
  std::string IniSection;
  std::string IniParam;
  TxoVarType VarType = TxoVarType::vtNormal;
  // Made by the engine's own initialisation; such variables are never written to a document.
  bool BuiltIn = false;

  bool CanSave(const TXMLTag& tag) const override;

  TESSALY_PUBLISHED(TxoVariable, TxoActionObject,
                    Prop<&Self::Name, &Self::SetName>("Name"),
                    Prop<&Self::Value>("Value"),
                    Prop<&Self::DefValue>("DefValue"),
                    Prop<&Self::RegKey>("RegKey"),
                    Prop<&Self::RegParam>("RegParam"),
                    Prop<&Self::IniFile>("IniFile"),
                    Prop<&Self::IniSection>("IniSection"),
                    Prop<&Self::IniParam>("IniParam"),
                    Prop<&Self::VarType>("VarType").Xml("type").Prefix("vt"))

 private:
  std::string name_;
};

class TxoFiles : public TXMLObjectList, public TXMLItemList<TxoFiles, TxoFile> {
 public:
  using TXMLObjectList::TXMLObjectList;
  TESSALY_PUBLISHED_LIST(TxoFiles, "file")
};

class TxoRegistry : public TXMLObjectList, public TXMLItemList<TxoRegistry, TxoReg> {
 public:
  using TXMLObjectList::TXMLObjectList;
  TESSALY_PUBLISHED_LIST(TxoRegistry, "reg")
};

class TxoIniFiles : public TXMLObjectList, public TXMLItemList<TxoIniFiles, TxoIni> {
 public:
  using TXMLObjectList::TXMLObjectList;
  TESSALY_PUBLISHED_LIST(TxoIniFiles, "ini")
};

class TxoShortcuts : public TXMLObjectList, public TXMLItemList<TxoShortcuts, TxoShortcut> {
 public:
  using TXMLObjectList::TXMLObjectList;
  TESSALY_PUBLISHED_LIST(TxoShortcuts, "shortcut")
};

class TxoRunApps : public TXMLObjectList, public TXMLItemList<TxoRunApps, TxoRunApp> {
 public:
  using TXMLObjectList::TXMLObjectList;
  TESSALY_PUBLISHED_LIST(TxoRunApps, "runapp")
};

// Variables by name. A loaded variable whose name (without regard to case) and condition (byte for
// byte) equal an existing one's replaces it in place, so one name may have several variables with
// different conditions.
class TxoVariables : public TXMLParamList,
                     public TXMLItemList<TxoVariables, TxoVariable, TXMLParamList> {
 public:
  explicit TxoVariables(TXMLObject* owner) : TXMLParamList(owner) { AllowDuplicates = false; }

  const TClassInfo& DefaultItemClass() const override { return TxoVariable::StaticClass(); }
  // The first variable of that name whose type is not vtEnvVar and whose condition holds.
  TxoVariable* FindByName(std::string_view name) const override;
  bool SameItem(const TXMLObject& a, const TXMLObject& b) const override;
  bool SameItemsShareKey() const override { return true; }

  TESSALY_PUBLISHED_LIST(TxoVariables, "var")
};

// ---------------------------------------------------------------------------------------------
// Components, features, install types, launch conditions

// A unit of installation: the items installed together, and the package that holds their data.
class TxoComponent : public TxoConditionObject {
 public:
  using TxoConditionObject::TxoConditionObject;

  const std::string& ID() const { return id_; }
  // Setting another ID also names a component that has no name yet.
  void SetID(std::string id);
  std::string Name;
  std::string Package;  // file name of the package holding the component's data
  TxoFiles Files{this};
  TxoRegistry Registry{this};
  TxoIniFiles IniFiles{this};
  TxoShortcuts Shortcuts{this};
  TxoRunApps RunApps{this};
  // Set when the selected features are resolved into components.
  bool Selected = false;

  TESSALY_PUBLISHED(TxoComponent, TxoConditionObject,
                    Prop<&Self::ID, &Self::SetID>("ID"),
                    Prop<&Self::Name>("Name"),
                    Prop<&Self::Package>("Package"),
                    Prop<&Self::Files>("Files"),
                    Prop<&Self::Registry>("Registry"),
                    Prop<&Self::IniFiles>("IniFiles"),
                    Prop<&Self::Shortcuts>("Shortcuts"),
                    Prop<&Self::RunApps>("RunApps"))

 private:
  std::string id_;
};

class TxoComponents : public TXMLObjectList, public TXMLItemList<TxoComponents, TxoComponent> {
 public:
  using TXMLObjectList::TXMLObjectList;
  TESSALY_PUBLISHED_LIST(TxoComponents, "component")
};

class TxoFeature;

// A feature's selection state, as plug-ins receive it.
inline constexpr int kFeatureUnselected = 0;
inline constexpr int kFeatureSelected = 1;
inline constexpr int kFeaturePartial = 2;  // selected, with some sub-features unselected

// Features; the class description is completed after TxoFeature, which holds such lists. Selection
// is defined in Selection.cpp.
class TxoFeatures : public TXMLObjectList, public TXMLItemList<TxoFeatures, TxoFeature> {
  TESSALY_TYPED_ITEMS
 public:
  using TXMLObjectList::TXMLObjectList;
  static const TClassInfo& StaticClass();
  const TClassInfo& Class() const override { return StaticClass(); }

  // The first feature at or after `from` whose condition holds.
  TxoFeature* FirstEnabled(size_t from) const;
  // Searches the tree depth first, skipping features whose condition fails with their subtrees; an
  // empty id means the first enabled feature. `parent` becomes the feature that directly holds the
  // result (it keeps the caller's value for a top-level result) and `next` the result's successor
  // in the walk: its first enabled sub-feature, else the next enabled sibling of the result or of
  // its nearest ancestor that has one. So starting with the empty id and going on with the ID of
  // `next` visits every enabled feature in pre-order.
  // Lookups by ID go through an index of the whole tree below the list, made on the first lookup
  // and dropped when any list in the tree changes or a feature is renamed; conditions are still
  // evaluated at each lookup, since they may change between lookups.
  TxoFeature* FindFeature(std::string_view id, TxoFeature*& parent, TxoFeature*& next) const;
  TxoFeature* FindFeature(std::string_view id) const;
  // Derives every parent's selection from its sub-features, bottom-up through the whole tree, and
  // answers the list's aggregate: 0 empty or none selected, 1 all selected, 2 mixed (a feature
  // whose condition fails counts as 0).
  int UpdateStates();

 protected:
  void ItemsChanged() override;

 private:
  struct TreeIndex;
  struct TreeIndexDeleter {
    void operator()(TreeIndex* index) const noexcept;
  };
  // The features below the list whose ID is `upperId` (not empty), in depth-first order, whatever
  // their conditions; null when there are none.
  const std::vector<TxoFeature*>* IndexedFeatures(const std::string& upperId) const;
  TxoFeature* FindFirstFeature(TxoFeature*& parent, TxoFeature*& next) const;

  mutable std::unique_ptr<TreeIndex, TreeIndexDeleter> treeIndex_;  // made by the first lookup
};

// A part of the product the user can choose: sub-features, and the components it installs.
class TxoFeature : public TxoConditionObject {
 public:
  using TxoConditionObject::TxoConditionObject;

  const std::string& ID() const { return id_; }
  void SetID(std::string id) { SetKey(id_, std::move(id)); }
  std::string Name;
  std::string Description;
  bool Required = false;  // pins the feature to selected
  TxoFeatures Features{this};      // sub-features
  TxoFeatures Depends{this};       // features referred to by ID
  TxoComponents Components{this};  // component references: only their ID counts
  // Selection state: 0 unselected, 1 selected, 2 selected in part.
  bool Selected = false;
  bool Partial = false;

  int State() const {
    return !Selected ? kFeatureUnselected : Partial ? kFeaturePartial : kFeatureSelected;
  }
  // Selects or deselects the feature and its subtree, unless its condition fails. A required
  // feature stays selected and selects its subtree. Each change of state is notified.
  void SetSelected(bool value);
  // A parent takes its selection from its sub-features (UpdateStates); a leaf keeps its own. The
  // state afterwards, 0 when the condition fails.
  int UpdateFromChildren();

  TESSALY_PUBLISHED(TxoFeature, TxoConditionObject,
                    Prop<&Self::ID, &Self::SetID>("ID"),
                    Prop<&Self::Name>("Name"),
                    Prop<&Self::Description>("Description"),
                    Prop<&Self::Required>("Required"),
                    Prop<&Self::Features>("Features"),
                    Prop<&Self::Depends>("Depends"),
                    Prop<&Self::Components>("Components"))

 private:
  std::string id_;
};

inline const TClassInfo& TxoFeatures::StaticClass() {
  static constinit TClassSlot slot("TxoFeatures", &ListBase::StaticClass, &Factory<TxoFeatures>, {},
                                   TListItemInfo{"feature", &TxoFeature::StaticClass});
  return slot.Get();
}

class TxoInstallType : public TxoConditionObject {
 public:
  using TxoConditionObject::TxoConditionObject;

  const std::string& ID() const { return id_; }
  void SetID(std::string id) { SetKey(id_, std::move(id)); }
  std::string Name;
  std::string Description;
  bool Default = false;
  bool Custom = false;
  TxoFeatures Features{this};  // feature references: only their ID counts

  TESSALY_PUBLISHED(TxoInstallType, TxoConditionObject,
                    Prop<&Self::ID, &Self::SetID>("ID"),
                    Prop<&Self::Name>("Name"),
                    Prop<&Self::Description>("Description"),
                    Prop<&Self::Default>("Default"),
                    Prop<&Self::Custom>("Custom"),
                    Prop<&Self::Features>("Features"))

 private:
  std::string id_;
};

class TxoInstallTypes : public TXMLObjectList,
                        public TXMLItemList<TxoInstallTypes, TxoInstallType> {
 public:
  using TXMLObjectList::TXMLObjectList;

  // The active install type, one of the items; none after Clear.
  TxoInstallType* Active = nullptr;

  // The first install type at or after `from` whose condition holds.
  TxoInstallType* FirstEnabledType(size_t from) const;
  // The first install type with this ID (without regard to case) whose condition holds; an empty id
  // means the first enabled one. `next` becomes the enabled install type after it, or none.
  TxoInstallType* FindInstallType(std::string_view id, TxoInstallType*& next) const;

  TESSALY_PUBLISHED_LIST(TxoInstallTypes, "installtype")

 protected:
  void Initialize() override { Active = nullptr; }
};

class TxoLaunchCondition : public TxoConditionObject {
 public:
  using TxoConditionObject::TxoConditionObject;

  std::string Msg;  // shown when the condition fails

  TESSALY_PUBLISHED(TxoLaunchCondition, TxoConditionObject,
                    Prop<&Self::Msg>("Msg"))
};

class TxoLaunchConditions : public TXMLObjectList,
                            public TXMLItemList<TxoLaunchConditions, TxoLaunchCondition> {
 public:
  using TXMLObjectList::TXMLObjectList;
  TESSALY_PUBLISHED_LIST(TxoLaunchConditions, "launchcondition")
};

// ---------------------------------------------------------------------------------------------
// Packages and plug-ins

class TxoFileInfo : public TXMLObject {
 public:
  using TXMLObject::TXMLObject;

  // The installed file's name, which the list finds the information by.
  const std::string& Name() const { return name_; }
  void SetName(std::string name) { SetKey(name_, std::move(name)); }
  std::string Version;
  std::string FontName;
  std::string AssemblyData;
  int32_t Size = 0;

  TESSALY_PUBLISHED(TxoFileInfo, TXMLObject,
                    Prop<&Self::Name, &Self::SetName>("Name"),
                    Prop<&Self::Version>("Version"),
                    Prop<&Self::FontName>("FontName"),
                    Prop<&Self::AssemblyData>("AssemblyData"),
                    Prop<&Self::Size>("Size"))

 private:
  std::string name_;
};

// A file's information as the list holds it, from an item or from a packed record.
struct TFileInfoView {
  std::string_view Name;
  std::string_view Version;
  std::string_view FontName;
  std::string_view AssemblyData;
  int32_t Size = 0;
};

// The information of a package's files. Besides its items the list holds packed records: the
// package database's entries, read straight from the document into one block of texts and a
// table of offsets, a few dozen bytes a file instead of an object and a tree node. Packed records
// follow the items; both are written as "fileinfo" elements.
class TxoFileInfos : public TXMLObjectList, public TXMLItemList<TxoFileInfos, TxoFileInfo> {
 public:
  using TXMLObjectList::TXMLObjectList;
  ~TxoFileInfos() override;

  // The first item whose Name equals `name` without regard to case.
  TxoFileInfo* FindByName(std::string_view name) const;
  // The first file, items before packed records, whose Name equals `name` without regard to case.
  // The texts stay valid until the list changes.
  std::optional<TFileInfoView> FindInfo(std::string_view name) const;
  std::string_view IndexedProperty() const override { return "name"; }

  // Reads the element `tag` as an item would be read and keeps it as a packed record; an element
  // the list takes no item from is ignored.
  void Pack(const TXMLTag& tag);
  size_t PackedCount() const;
  TFileInfoView Packed(size_t index) const;

  bool WritesNothing() const override;
  void Clear() override;

  TESSALY_PUBLISHED_LIST(TxoFileInfos, "fileinfo")

 protected:
  void WriteChildren(TXMLTag& tag, TXMLObjectWriter& writer) const override;

 private:
  struct PackedRecords;
  struct PackedRecordsDeleter {
    void operator()(PackedRecords* records) const noexcept;
  };
  std::unique_ptr<PackedRecords, PackedRecordsDeleter> packed_;
};

class TxoParam : public TXMLObject {
 public:
  using TXMLObject::TXMLObject;

  std::string Name;
  std::string Value;

  TESSALY_PUBLISHED(TxoParam, TXMLObject,
                    Prop<&Self::Name>("Name"),
                    Prop<&Self::Value>("Value"))
};

class TxoParamGroup : public TXMLObjectList, public TXMLItemList<TxoParamGroup, TxoParam> {
 public:
  using TXMLObjectList::TXMLObjectList;

  std::string Name;

  TESSALY_PUBLISHED_LIST(TxoParamGroup, "param",
                         Prop<&Self::Name>("Name"))
};

// A plug-in's configuration as named groups of named parameters.
class TxoPluginSimpleConfig : public TXMLObjectList,
                              public TXMLItemList<TxoPluginSimpleConfig, TxoParamGroup> {
 public:
  using TXMLObjectList::TXMLObjectList;

  // Published, but as a property of a list it takes no part in the XML form.
  TxoParamGroup ParamGroup{this};

  // The value of parameter `param` in group `group` (both found by Name without regard to case,
  // first match), or `fallback` when either is missing.
  std::string GetParam(std::string_view group, std::string_view param,
                       std::string_view fallback) const;
  // Every group's Name, in order.
  std::vector<std::string> GetGroupNames() const;
  // The names of the group's parameters in order; none when the group is missing.
  std::vector<std::string> GetParamNames(std::string_view group) const;

  TESSALY_PUBLISHED_LIST(TxoPluginSimpleConfig, "paramgroup",
                         Prop<&Self::ParamGroup>("ParamGroup"))
};

class TxoPlugin : public TxoConditionObject {
 public:
  using TxoConditionObject::TxoConditionObject;

  const std::string& ID() const { return id_; }
  void SetID(std::string id) { SetKey(id_, std::move(id)); }
  std::string ConfigFile;
  std::string DebugDll;
  TxoPluginSimpleConfig Config{this};
  // The element "customconfig" as it was read, handed to the plug-in as text.
  std::unique_ptr<TXMLTag> CustomConfig;

  TESSALY_PUBLISHED(TxoPlugin, TxoConditionObject,
                    Prop<&Self::ID, &Self::SetID>("ID"),
                    Prop<&Self::ConfigFile>("ConfigFile"),
                    Prop<&Self::DebugDll>("DebugDll"),
                    Prop<&Self::Config>("Config"),
                    Prop<&Self::CustomConfig>("CustomConfig"))

 private:
  std::string id_;
};

class TxoPlugins : public TXMLObjectList, public TXMLItemList<TxoPlugins, TxoPlugin> {
 public:
  using TXMLObjectList::TXMLObjectList;
  TESSALY_PUBLISHED_LIST(TxoPlugins, "plugin")
};

// One package file: the main package (the first entry) or a ".xop" file, with its own database.
class TxoPackage : public TXMLObject {
 public:
  using TXMLObject::TXMLObject;

  // The package file's name, which the list finds the package by.
  const std::string& FileName() const { return fileName_; }
  void SetFileName(std::string fileName) { SetKey(fileName_, std::move(fileName)); }
  std::string TempPath;
  std::string FullFileName;
  bool Needed = false;
  bool Prepared = false;
  int32_t PresetupSize = 0;
  int32_t DataSize = 0;
  int32_t Flags = 0;
  TxoComponents Components{this};
  TxoPlugins Plugins{this};
  TxoVariables Variables{this};
  TxoFileInfos FileInfos{this};

  TESSALY_PUBLISHED(TxoPackage, TXMLObject,
                    Prop<&Self::FileName, &Self::SetFileName>("FileName"),
                    Prop<&Self::TempPath>("TempPath"),
                    Prop<&Self::FullFileName>("FullFileName"),
                    Prop<&Self::Needed>("Needed"),
                    Prop<&Self::Prepared>("Prepared"),
                    Prop<&Self::PresetupSize>("PresetupSize"),
                    Prop<&Self::DataSize>("DataSize"),
                    Prop<&Self::Flags>("Flags"),
                    Prop<&Self::Components>("Components"),
                    Prop<&Self::Plugins>("Plugins"),
                    Prop<&Self::Variables>("Variables"),
                    Prop<&Self::FileInfos>("FileInfos"))

 private:
  std::string fileName_;
};

class TxoPackages : public TXMLObjectList, public TXMLItemList<TxoPackages, TxoPackage> {
 public:
  using TXMLObjectList::TXMLObjectList;

  // The first package whose FileName equals `fileName` without regard to case.
  TxoPackage* FindByFileName(std::string_view fileName) const;
  std::string_view IndexedProperty() const override { return "filename"; }

  TESSALY_PUBLISHED_LIST(TxoPackages, "package")
};

// ---------------------------------------------------------------------------------------------
// The documents' roots

// What an unattended run or a repair applies: variables and the chosen features.
class TxoSilentSettings : public TXMLObject {
 public:
  using TXMLObject::TXMLObject;

  std::string ActiveInstallType;
  TxoVariables Variables{this};
  TxoFeatures Features{this};  // the selected features, by ID

  TESSALY_PUBLISHED(TxoSilentSettings, TXMLObject,
                    Prop<&Self::ActiveInstallType>("ActiveInstallType"),
                    Prop<&Self::Variables>("Variables"),
                    Prop<&Self::Features>("Features"))
};

// The phase at which a suspended installation resumes.
enum class TxoInstallState : uint8_t {
  isUnknown,
  isRunAppBeforeDialogs,
  isRunAppBeforeInstall,
  isRegServers,
  isRunAppAfterInstall,
};
inline std::span<const std::string_view> XMLEnumNames(TxoInstallState) {
  static constexpr std::string_view kNames[] = {"isUnknown", "isRunAppBeforeDialogs",
                                                "isRunAppBeforeInstall", "isRegServers",
                                                "isRunAppAfterInstall"};
  return kNames;
}

// The project database: the root of the object model.
class TxoMainDatabase : public TXMLObject {
 public:
  using TXMLObject::TXMLObject;

  std::string ActiveInstallType;  // ID of the active install type
  TxoComponents Components{this};
  TxoFeatures Features{this};
  TxoInstallState InstallState = TxoInstallState::isUnknown;
  std::string InstallStateData;  // where the resumed phase finds its place again
  TxoInstallTypes InstallTypes{this};
  TxoLaunchConditions LaunchConditions{this};
  TxoPackages Packages{this};  // the first entry stands for the main package
  std::string Password;        // the installation password the user gave
  bool RebootOnFinish = false;
  std::string TempBackupPath;
  std::string TempFontsPath;
  std::string TempGACPath;
  TxoVariables Variables{this};
  std::string Version;  // carried, not interpreted

  // Connected by the engine: called after an install type was selected, and whenever a feature's
  // selection state changes.
  std::function<void(TxoInstallType&)> OnInstallTypeChanged;
  std::function<void(TxoFeature&)> OnFeatureChanged;

  // Activates the install type (found by ID whatever its condition, which must then hold) and
  // selects exactly its features; false, with nothing changed, when it is missing or disabled.
  bool SelectInstallType(std::string_view id);
  // Selects or deselects the feature found by FindFeature and updates the tree; true when the
  // feature's selection now is `value` (false for a required feature asked to deselect, and for a
  // feature that is missing or disabled).
  bool SelectFeature(std::string_view id, bool value);

  TESSALY_PUBLISHED(TxoMainDatabase, TXMLObject,
                    Prop<&Self::ActiveInstallType>("ActiveInstallType"),
                    Prop<&Self::Components>("Components"),
                    Prop<&Self::Features>("Features"),
                    Prop<&Self::InstallState>("InstallState"),
                    Prop<&Self::InstallStateData>("InstallStateData"),
                    Prop<&Self::InstallTypes>("InstallTypes"),
                    Prop<&Self::LaunchConditions>("LaunchConditions"),
                    Prop<&Self::Packages>("Packages"),
                    Prop<&Self::Password>("Password"),
                    Prop<&Self::RebootOnFinish>("RebootOnFinish"),
                    Prop<&Self::TempBackupPath>("TempBackupPath"),
                    Prop<&Self::TempFontsPath>("TempFontsPath"),
                    Prop<&Self::TempGACPath>("TempGACPath"),
                    Prop<&Self::Variables>("Variables"),
                    Prop<&Self::Version>("Version"))
};

}  // namespace tessaly

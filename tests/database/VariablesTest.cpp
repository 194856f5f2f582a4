/*
 * Tests the database's variables: expanding %name% references, picking a variable by condition and
 * by scope, typed reads and writes, registry and INI variables, and the built-in, engine,
 * environment and silent-setting variables that fill the list. Each test works on the fixture's
 * `database`, fills it with `Load` from XML text or with `SetVar`, and reads back through
 * `GetVar`, `ExpandVars` or the list itself. The fixture's `holding` set decides which conditions
 * hold, as the condition test shows.
 */
#include "database/Variables.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/Environment.h"
#include "platform/Locale.h"
#include "platform/SystemInfo.h"
#include "support/OSVersion.h"
#include "support/RegIni.h"
#include "tests/database/DatabaseFixture.h"

namespace tessaly {
namespace {

// The helpers always pass the main database as the scope, so package scoping is tested only where
// a package is passed by hand.
class VariablesTest : public test::DatabaseFixture {
 protected:
  // With dropUnknown true, a reference to no known variable is removed instead of kept as written.
  std::string Expand(std::string_view text, bool dropUnknown = false) {
    return ExpandVars(database.get(), text, dropUnknown);
  }
  std::string Get(std::string_view name) { return GetVar(database.get(), name, "<none>"); }
  // The message of the error that expanding `text` raises, or "no error".
  std::string ExpansionError(std::string_view text) {
    // Only EVariableError is caught; any other exception still fails the test.
    try {
      Expand(text);
    } catch (const EVariableError& error) {
      return error.what();
    }
    return "no error";
  }
};

TEST_F(VariablesTest, ExpansionReplacesReferences) {
  // 'Empty' has no value attribute and reads as empty; 'Self' holds a reference to its own name,
  // in another case.
  Load("<p><variables><var name='Dir' value='C:\\App'/><var name='Lines' value='a||b'/>"
       "<var name='Nested' value='%Dir%\\bin'/><var name='Empty'/><var name='Self' value='%self%'/>"
       "<var name='With Space' value='ok'/></variables></p>");
  const struct {
    const char* text;
    const char* expanded;
    const char* dropped;  // with unknown references dropped
  } cases[] = {
      {"%Dir%\\a.exe", "C:\\App\\a.exe", "C:\\App\\a.exe"},
      {"%dir%|%DIR%", "C:\\App|C:\\App", "C:\\App|C:\\App"},  // names match without regard to case
      {"100%% sure", "100% sure", "100% sure"},
      {"%%Dir%", "%Dir%", "%Dir%"},                            // "%%" first, then a lone "%"
      {"50% of %Dir%", "50% of %Dir%", "50Dir%"},            // " of " is a name, and unknown
      {"a % b", "a % b", "a % b"},                           // a lone "%" stays with the rest
      {"%Unknown%!", "%Unknown%!", "!"},
      {"%Nested%", "C:\\App\\bin", "C:\\App\\bin"},          // values are expanded when read
      {"[%Empty%]", "[]", "[]"},
      {"%Self%", "%self%", "%self%"},                        // a value that is its own reference
      {"%With Space%", "ok", "ok"},
      {"x||y", "x\r\ny", "x\r\ny"},
      {"%Lines%", "a\r\nb", "a\r\nb"},                         // also inside a value
      {"|||", "\r\n|", "\r\n|"},
      {"", "", ""},
  };
  // Each text is expanded twice, keeping and then dropping unknown references. For "50% of %Dir%"
  // the text between the first two "%" is " of ", which names no variable: kept, it leaves the
  // text unchanged, and dropped, only "50" and the rest "Dir%" remain.
  for (const auto& c : cases) {
    EXPECT_EQ(Expand(c.text), c.expanded) << c.text;
    EXPECT_EQ(Expand(c.text, true), c.dropped) << c.text;
  }
}

TEST_F(VariablesTest, ReferencesThatNeverEndAreErrors) {
  Load("<p><variables><var name='X' value='x%X%'/><var name='A' value='%B%'/>"
       "<var name='B' value='%a%'/></variables></p>");
  // X's value refers to X again, so expansion goes deeper until the limit; the message quotes the
  // string being expanded when the limit was hit.
  EXPECT_EQ(ExpansionError("%X%"), "Infinite reference in the string \"x%X%\".");
  // A leads to B, whose "%a%" leads back to A, since names match without regard to case; the
  // quoted string is the value expanded at the limit, here "%a%".
  EXPECT_EQ(ExpansionError("%A%"), "Infinite reference in the string \"%a%\".");
  // The depth is restored after the error: the next expansion starts at depth 1 again.
  EXPECT_EQ(Expand("%Missing%"), "%Missing%");

  // A chain of 99 references expands at depth 100 at most; one more is too deep.
  for (int i = 1; i <= 100; ++i) {
    // V1 refers to V2, up to V100 referring to V101, which is then overwritten below so the chain
    // ends.
    SetVar(database.get(), "V" + std::to_string(i), "%V" + std::to_string(i + 1) + "%");
  }
  SetVar(database.get(), "V100", "end");
  EXPECT_EQ(Expand("%V2%"), "end");
  // Starting at V1 adds one level to the chain that worked from V2, so "end" is reached one level
  // past the limit and becomes the quoted string.
  EXPECT_EQ(ExpansionError("%V1%"), "Infinite reference in the string \"end\".");
}

// Variables that each refer twice to the next one double the text at every level; with empty
// values they do not grow, but 40 levels would still resolve 2^40 references.
TEST_F(VariablesTest, ExpansionsThatMultiplyAreErrors) {
  // V1 to V39 each hold two references to the next, and V40 holds `last`, so V(k) expands to
  // 2^(40-k) copies of `last`.
  const auto chain = [this](std::string_view last) {
    for (int i = 1; i < 40; ++i) {
      const std::string next = "%V" + std::to_string(i + 1) + "%";
      SetVar(database.get(), "V" + std::to_string(i), next + next);
    }
    SetVar(database.get(), "V40", last);
  };
  // 4096 is 2^12 bytes, so V(k) gives 2^(52-k) bytes, V32 gives 2^20.
  chain(std::string(4096, 'x'));
  // V(k) expands to 2^(52-k) bytes: V32 to the 2^20 bytes allowed, V31 to too many.
  EXPECT_EQ(ExpansionError("%V1%"),
            "The string \"%V32%%V32%\" expands to more than 1048576 characters.");
  // A result of exactly the limit is allowed; only a longer one is an error.
  EXPECT_EQ(Expand("%V32%").size(), kMaxExpansionLength);

  // Redefines the same 40 names, now ending in an empty value, so the output stays empty while the
  // number of resolved references doubles per level.
  chain("");
  const std::string error = ExpansionError("%V1%");
  // Which level the reference count runs out at is not fixed by the test, so only the start and
  // end of the message are checked.
  EXPECT_TRUE(error.starts_with("The string \"%V")) << error;
  EXPECT_TRUE(error.ends_with("%\" refers to more than 100000 variables in all.")) << error;
  // The count starts again with the next outermost expansion: V25 resolves 2^16 references.
  EXPECT_EQ(Expand("%V25%"), "");
}

TEST_F(VariablesTest, TheFirstVariableWhoseConditionHoldsWins) {
  Load("<p><variables><var name='Mode' value='a' condition='first'/>"
       "<var name='Mode' value='b' condition='second'/><var name='mode' value='c'/>"
       "<var name='Env' value='e' type='envvar'/></variables></p>");
  // A second Load merges into the first; "MODE" with condition "first" counts as the same item as
  // "Mode" with "first", because names compare without regard to case.
  Load("<p><variables><var name='MODE' value='a2' condition='first'/></variables></p>");
  ASSERT_EQ(database->Variables.Count(), 4u);  // replaced in place: same name and condition
  // Items are tried in list order; the first whose condition is in `holding`, or which has no
  // condition, is the one a lookup finds.
  holding = {"first", "second"};
  EXPECT_EQ(Get("Mode"), "a2");
  holding = {"second"};
  EXPECT_EQ(Get("Mode"), "b");
  holding = {};
  EXPECT_EQ(Get("Mode"), "c");
  EXPECT_EQ(Get("Env"), "<none>");  // environment changes are no variables

  SetVar(database.get(), "Mode", "set");  // the variable a lookup finds now
  // With nothing holding, the lookup finds the unconditional item at index 2, so that one is
  // changed and index 0 keeps "a2".
  EXPECT_EQ(database->Variables.Items(2).Value, "set");
  EXPECT_EQ(database->Variables.Items(0).Value, "a2");
}

TEST_F(VariablesTest, PackagesSeeTheirOwnVariablesThenTheDatabases) {
  Load("<p><variables><var name='Shared' value='main'/><var name='Main' value='%Shared%'/>"
       "</variables><packages><package filename='extra'><variables>"
       "<var name='Shared' value='package'/></variables></package></packages></p>");
  // The only package, read from the packages element with its own variables list.
  TxoPackage* package = &database->Packages.Items(0);
  EXPECT_EQ(GetVar(package, "Shared", ""), "package");
  EXPECT_EQ(GetVar(database.get(), "Shared", ""), "main");
  // A main variable read through the package expands in the package's scope.
  EXPECT_EQ(GetVar(package, "Main", ""), "package");
  // Both references resolve in the package's scope: %Main% through its value "%Shared%", %Shared%
  // directly.
  EXPECT_EQ(ExpandVars(package, "%Main%/%Shared%"), "package/package");

  // The package has its own Shared, so the package's item changes and the main one does not.
  SetVar(package, "Shared", "changed");
  EXPECT_EQ(package->Variables.Items(0).Value, "changed");
  SetVar(package, "Created", "new");  // a new variable belongs to the main database
  EXPECT_EQ(package->Variables.Count(), 1u);
  EXPECT_EQ(GetVar(database.get(), "Created", ""), "new");
}

TEST_F(VariablesTest, ScopesMustBeTheDatabaseOrAPackage) {
  // Returns the message of the EVariableError the call raises, or "no error", as ExpansionError
  // does for expansions.
  const auto message = [](auto call) {
    try {
      call();
    } catch (const EVariableError& error) {
      return std::string(error.what());
    }
    return std::string("no error");
  };
  // A plain component is neither the main database nor a package, so it is rejected as a scope.
  TxoComponent component;
  EXPECT_EQ(message([] { GetVar(nullptr, "A", ""); }), "Package database was not assigned.");
  EXPECT_EQ(message([] { SetVar(nullptr, "A", ""); }), "Package database was not assigned.");
  EXPECT_EQ(message([] { ExpandVars(nullptr, "text"); }), "Package database was not assigned.");
  EXPECT_EQ(message([&] { GetVar(&component, "A", ""); }), "Wrong class has been specified.");
  EXPECT_EQ(message([&] { SetVar(&component, "A", ""); }), "Wrong class has been specified.");
  // An empty name is no variable, whatever the scope.
  EXPECT_EQ(GetVar(nullptr, "", "fallback"), "");
  // Setting an empty name adds nothing, so the list stays empty.
  SetVar(database.get(), "", "x");
  EXPECT_EQ(database->Variables.Count(), 0u);
}

TEST_F(VariablesTest, TypedVariables) {
  TXMLObject* scope = database.get();
  // asInt is read with fallback 7 and asBool with fallback true. "$10" is hexadecimal for 16;
  // "256" keeps its low 8 bits, 0, so it reads false; "yes" and "" are no numbers and give both
  // fallbacks; a leading space is accepted.
  const struct {
    const char* value;
    int32_t asInt;
    bool asBool;
  } cases[] = {
      {"12", 12, true}, {"0", 0, false}, {"$10", 16, true}, {"256", 256, false},  // low 8 bits
      {"-1", -1, true}, {"yes", 7, true}, {"", 7, true},    {" 3", 3, true},
  };
  for (const auto& c : cases) {
    SetVar(scope, "N", c.value);
    EXPECT_EQ(GetVarInt(scope, "N", 7), c.asInt) << c.value;
    EXPECT_EQ(GetVarBool(scope, "N", true), c.asBool) << c.value;
  }
  EXPECT_EQ(GetVarInt(scope, "Missing", -5), -5);
  EXPECT_FALSE(GetVarBool(scope, "Missing", false));
  // A bool is stored as the text "1" or "0".
  SetVarBool(scope, "Flag", true);
  EXPECT_EQ(Get("Flag"), "1");
  SetVarBool(scope, "Flag", false);
  EXPECT_EQ(Get("Flag"), "0");
  SetVarInt(scope, "Count", -42);
  EXPECT_EQ(Get("Count"), "-42");
  // The surrounding space and tab go first, leaving "C:\App\\", then one of the two trailing
  // backslashes is removed.
  SetPathVar(scope, "Dir", " \tC:\\App\\\\ ");  // one trailing backslash goes
  EXPECT_EQ(Get("Dir"), "C:\\App\\");
  // Even a drive root loses its backslash.
  SetPathVar(scope, "Root", "C:\\");
  EXPECT_EQ(Get("Root"), "C:");
}

TEST_F(VariablesTest, RegistryAndIniVariablesReadTheirSourceAtEachRead) {
  // Writes the value the registry variable will read.
  ASSERT_TRUE(RegPathWriteString("HKLM\\SOFTWARE\\Demo", "Dir", "C:\\Demo"));
  MakeFile(OnC("demo.ini"), "[Main]\r\nLang=de\r\n");
  // The regkey and the default contain %Root%, which is expanded before the registry is read.
  Load("<p><variables><var name='Root' value='HKLM\\SOFTWARE'/>"
       "<var name='InstallDir' type='reg' regkey='%Root%\\Demo' regparam='Dir' defvalue='none'/>"
       "<var name='Missing' type='reg' regkey='%Root%\\Demo' regparam='Other' defvalue='%Root%'/>"
       "<var name='Lang' type='ini' inifile='C:\\demo.ini' inisection='Main' iniparam='Lang'"
       " defvalue='en' value='ignored'/>"
       "<var name='NoLang' type='ini' inifile='C:\\none.ini' inisection='Main' iniparam='Lang'"
       " defvalue='en'/></variables></p>");
  EXPECT_EQ(Get("InstallDir"), "C:\\Demo");
  EXPECT_EQ(Get("Missing"), "HKLM\\SOFTWARE");  // the default, expanded as every value is
  // For an INI variable the value attribute plays no part; the file's entry wins.
  EXPECT_EQ(Get("Lang"), "de");
  // The file does not exist, so the default is used.
  EXPECT_EQ(Get("NoLang"), "en");

  ASSERT_TRUE(RegPathWriteString("HKLM\\SOFTWARE\\Demo", "Dir", "D:\\Other"));
  // The new registry value shows at once: nothing is cached from the previous read.
  EXPECT_EQ(Get("InstallDir"), "D:\\Other");
  SetVar(database.get(), "InstallDir", "C:\\Set");  // sets Value, which a registry variable ignores
  EXPECT_EQ(Get("InstallDir"), "D:\\Other");
}

TEST_F(VariablesTest, BuiltInVariablesComeFromTheMachine) {
  const std::string setup = "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Setup";
  // BootDir "C:\" gives BootDrive "C:" below, without the backslash.
  ASSERT_TRUE(RegPathWriteString(setup, "BootDir", "C:\\"));
  ASSERT_TRUE(RegPathWriteString("HKLM\\SOFTWARE\\Borland\\Delphi\\7.0", "RootDir", "C:\\D7\\"));
  ASSERT_TRUE(RegPathWriteString("HKLM\\SOFTWARE\\Borland\\Delphi\\10.0", "RootDir", "C:\\D10"));
  // Only the first entry of the semicolon-separated list becomes BDE.
  ASSERT_TRUE(RegPathWriteString("HKLM\\SOFTWARE\\Borland\\Database Engine", "DLLPATH",
                                 "C:\\BDE;C:\\Other"));
  // Only the part before the first comma becomes IIS-WWWRoot.
  ASSERT_TRUE(RegPathWriteString(
      "HKLM\\SYSTEM\\CurrentControlSet\\Services\\W3SVC\\Parameters\\Virtual Roots", "/",
      "C:\\Inetpub\\wwwroot,,201"));
  // A project variable named like a built-in one, whose condition holds, takes the machine's value.
  Load("<p><variables><var name='windows' value='project'/></variables></p>");

  // Fills the built-in variables from the registry values just written and from the machine.
  InitBuiltInVars(*database);
  const std::string windows = host::SpecialFolderPath(host::Csidl::kWindows);
  ASSERT_FALSE(windows.empty());
  EXPECT_EQ(Get("BootDrive"), "C:");
  EXPECT_EQ(Get("Windows"), windows);
  EXPECT_EQ(Get("WINDOWS"), windows);
  EXPECT_EQ(Get("System"), host::SpecialFolderPath(host::Csidl::kSystem));
  EXPECT_EQ(Get("Personal"), host::SpecialFolderPath(host::Csidl::kPersonal));
  EXPECT_EQ(Get("ProgramFiles"), "C:\\Program Files");
  EXPECT_EQ(Get("CommonFiles"), "C:\\Program Files\\Common Files");
  // Fallbacks are stored unexpanded and resolve when read.
  EXPECT_EQ(database->Variables.FindByName("Office97")->Value,
            "%ProgramFiles%\\Microsoft Office\\Office");
  EXPECT_EQ(Get("Office97"), "C:\\Program Files\\Microsoft Office\\Office");
  EXPECT_EQ(Get("BDE"), "C:\\BDE");
  EXPECT_EQ(Get("Delphi"), "C:\\D7");  // "7.0" sorts after "10.0"; the backslash goes
  EXPECT_EQ(Get("IIS-WWWRoot"), "C:\\Inetpub\\wwwroot");
  EXPECT_EQ(Get("IIS-Scripts"), "C:\\Inetpub\\wwwroot\\scripts");
  EXPECT_EQ(Get("Date"), host::FormatDate(host::UserShortDateFormat(), host::LocalTime()));
  const std::string commonDesktop = host::SpecialFolderPath(host::Csidl::kCommonDesktopDirectory);
  // When the common desktop folder is unknown, the user's desktop folder is used.
  EXPECT_EQ(Get("CommonDesktop"),
            commonDesktop.empty() ? host::SpecialFolderPath(host::Csidl::kDesktopDirectory)
                                  : commonDesktop);

  // The project's 'windows' item stays first in the list but now holds the machine's folder,
  // instead of a second item being added.
  EXPECT_EQ(database->Variables.Items(0).Value, windows);
  // Every item, the loaded one included, ends up built-in and without a trailing backslash.
  for (const TxoVariable& variable : database->Variables) {
    EXPECT_TRUE(variable.BuiltIn) << variable.Name();
    EXPECT_FALSE(variable.Value.ends_with("\\")) << variable.Name();
  }
  EXPECT_EQ(database->AsXML("p").find("<var "), std::string::npos);  // built-ins are never saved
}

// No registry values are written here, so every variable shows its fallback.
TEST_F(VariablesTest, BuiltInFallbacksOnABareMachine) {
  InitBuiltInVars(*database);
  EXPECT_EQ(Get("BootDrive"), "");
  EXPECT_EQ(Get("Delphi"), "C:");
  EXPECT_EQ(Get("BDE"), "C:\\Program Files\\Common Files\\Borland Shared\\BDE");
  // With no root folder found, the fallback is only the "\wwwroot" part.
  EXPECT_EQ(Get("IIS-WWWRoot"), "\\wwwroot");
  EXPECT_EQ(Get("IIS-Scripts"), "\\wwwroot\\scripts");
}

TEST_F(VariablesTest, EngineVariables) {
  using Info = host::VersionInfo;
  // Each row gives a platform kind and major, minor and build numbers, and the OSPlatform and
  // OSVersion the engine should derive from them.
  const struct {
    Info info;
    const char* platform;
    const char* version;
  } systems[] = {
      {{Info::kWindows, 4, 0, 950, ""}, "9X", "95"},
      {{Info::kWindows, 4, 10, 1998, ""}, "9X", "98"},
      {{Info::kWindows, 4, 90, 3000, ""}, "9X", "ME"},
      {{Info::kNt, 4, 0, 1381, ""}, "NT", "NT4"},
      {{Info::kNt, 5, 0, 2195, ""}, "NT", "2K"},
      {{Info::kNt, 5, 1, 2600, ""}, "NT", "XP"},
  };
  for (const auto& system : systems) {
    // Each call sets the variables again for the next row, so the last row's values are the ones
    // left.
    InitEngineVars(*database, "C:\\Setup\\setup.exe", {}, OSVersionFromInfo(system.info));
    EXPECT_EQ(Get("OSPlatform"), system.platform) << system.version;
    EXPECT_EQ(Get("OSVersion"), system.version);
  }
  // SourcePath is the folder of the setup program's path, without a trailing backslash.
  EXPECT_EQ(Get("SourcePath"), "C:\\Setup");
  EXPECT_EQ(Get("ParamStr"), "");
  EXPECT_EQ(Get("SilentMode"), "0");

  // The list is emptied and the built-ins made again so that QuickLaunch can be built on
  // ApplicationData.
  database->Variables.Clear();
  InitBuiltInVars(*database);
  // "/S" turns on silent mode, and "a b" holds a space, so ParamStr quotes it.
  const std::vector<std::string> arguments{"/S", "a b", "x"};
  InitEngineVars(*database, "setup.exe", arguments, OSVersionFromInfo({}));
  // A program path with no folder gives an empty SourcePath.
  EXPECT_EQ(Get("SourcePath"), "");
  EXPECT_EQ(Get("ParamStr"), "/S \"a b\" x");
  EXPECT_EQ(Get("SilentMode"), "1");
  EXPECT_FALSE(database->Variables.FindByName("SilentMode")->BuiltIn);  // it is saved
  EXPECT_EQ(Get("QuickLaunch"),
            Get("ApplicationData") + "\\Microsoft\\Internet Explorer\\Quick Launch");

  SetVar(database.get(), "SilentMode", "2");  // a value of its own is kept
  InitEngineVars(*database, "setup.exe", arguments, OSVersionFromInfo({}));
  EXPECT_EQ(Get("SilentMode"), "2");
}

TEST_F(VariablesTest, TheEnvironmentFillsOnlyNamesNotTaken) {
  // Sets both names before the import; TESSALY_VARS_TAKEN also exists in the project under another
  // case.
  ASSERT_TRUE(host::SetEnvironmentVariable("TESSALY_VARS_NEW", std::string_view("from env")));
  ASSERT_TRUE(host::SetEnvironmentVariable("TESSALY_VARS_TAKEN", std::string_view("from env")));
  Load("<p><variables><var name='tessaly_vars_taken' value='project'/></variables></p>");
  ImportEnvironment(*database);
  // The environment is cleared again right away, so the values read below come from the imported
  // items.
  host::SetEnvironmentVariable("TESSALY_VARS_NEW", std::nullopt);
  host::SetEnvironmentVariable("TESSALY_VARS_TAKEN", std::nullopt);

  EXPECT_EQ(Get("Tessaly_Vars_New"), "from env");
  EXPECT_TRUE(database->Variables.FindByName("TESSALY_VARS_NEW")->BuiltIn);
  EXPECT_EQ(Get("TESSALY_VARS_TAKEN"), "project");
  EXPECT_FALSE(database->Variables.FindByName("TESSALY_VARS_TAKEN")->BuiltIn);
  // No item with an empty name is imported.
  for (const TxoVariable& variable : database->Variables) EXPECT_FALSE(variable.Name().empty());
}

TEST_F(VariablesTest, SilentSettingsSetVariablesWhoseConditionHolds) {
  // Created without owner; only its variables matter here.
  auto settings = TXMLObject::Create<TxoSilentSettings>(nullptr);
  TXMLTag tag;
  tag.Parse("<silentsettings><variables><var name='Dir' value='C:\\Silent'/>"
            "<var name='Skipped' value='x' condition='no'/></variables></silentsettings>");
  settings->Assign(tag);
  // Copies the settings' variables into the database, skipping 'Skipped', whose condition "no"
  // does not hold.
  ApplySilentVariables(*database, *settings);
  EXPECT_EQ(Get("Dir"), "C:\\Silent");
  EXPECT_EQ(Get("Skipped"), "<none>");
}

}  // namespace
}  // namespace tessaly

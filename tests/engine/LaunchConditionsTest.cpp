/*
 * Tests the launch checks: IsSystemSupported against SupportedOS lists, IsSystemTooOld against
 * MinOSVersion, and CheckLaunchConditions both directly and through the engine's language and
 * launch phases. The fixture logs message boxes and swaps in a condition evaluator that holds
 * exactly the strings in holding_, restoring the previous one afterwards. It also writes an
 * English language file with the messages the checks show. The case table shows the checks running
 * in a fixed order: the first failing one shows at most one warning and stops the rest, and
 * plug-ins are asked only when every check passed.
 */
#include "engine/LaunchConditions.h"

#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "database/Variables.h"
#include "database/XOClasses.h"
#include "engine/SetupRun.h"
#include "engine/phases/EngineLanguagePhases.h"
#include "engine/phases/EngineLaunchConditionPhases.h"
#include "platform/SystemInfo.h"
#include "support/OSVersion.h"
#include "support/RegIni.h"
#include "tessaly/plugin.h"
#include "tests/testing/PluginEventsDouble.h"
#include "tests/ui/UiFixture.h"

namespace tessaly {
namespace {

using test::PluginEventsDouble;

TOSVersion System(TOSKind kind, int32_t major, int32_t minor, int32_t build) {
  TOSVersion os;
  os.Kind = kind;
  os.Major = major;
  os.Minor = minor;
  os.Build = build;
  return os;
}

// 98 is 4.10 and Me 4.90, so the version tables below show minors compared as numbers, not as
// text.
const TOSVersion kNT4 = System(osWinNT, 4, 0, 1381);
const TOSVersion k2000 = System(osWin2000, 5, 0, 2195);
const TOSVersion kXP = System(osWinXP, 5, 1, 2600);
const TOSVersion k95 = System(osWin95, 4, 0, 950);
const TOSVersion k98 = System(osWin98, 4, 10, 2222);
const TOSVersion kMe = System(osWinMe, 4, 90, 3000);

TEST(SupportedOS, TokensNameFamiliesAndVersionsAndKeepTheirSpaces) {
  struct Case {
    const char* value;
    std::vector<std::pair<const TOSVersion*, bool>> systems;
  };
  // Tokens are comma-separated and matched regardless of case but not trimmed. An empty list
  // supports every system, 9X covers 95, 98 and Me, NT covers 2000 and XP as well, and NT4 or 2K
  // name one system only. The trailing empty token in Me, adds nothing.
  const Case cases[] = {
      {"", {{&kNT4, true}, {&k95, true}}},
      {"NT,9X", {{&kNT4, true}, {&k2000, true}, {&kXP, true}, {&k95, true}, {&k98, true}, {&kMe, true}}},
      {"XP", {{&k2000, false}, {&kXP, true}, {&k98, false}}},
      {"nt4", {{&kNT4, true}, {&k2000, false}}},
      {"2K, XP", {{&k2000, true}, {&kXP, false}}},  // the second token is " XP"
      {"2k,xp", {{&k2000, true}, {&kXP, true}}},
      {"95,98", {{&k95, true}, {&k98, true}, {&kMe, false}, {&kNT4, false}}},
      {"Me,", {{&kMe, true}, {&k98, false}}},
      {"9X", {{&kMe, true}, {&kXP, false}}},
      {"NT4,2K", {{&kXP, false}}},
  };
  for (const Case& c : cases) {
    for (const auto& [os, supported] : c.systems) {
      EXPECT_EQ(IsSystemSupported(c.value, *os), supported)
          << '"' << c.value << "\" on " << os->Major << "." << os->Minor << " kind " << int(os->Kind);
    }
  }
}

TEST(MinOSVersion, OlderMajorMinorOrBuildFailsAndMissingPartsAreTheSystemsOwn) {
  const TOSVersion k2000Build2194 = System(osWin2000, 5, 0, 2194);
  struct Case {
    const char* value;
    const TOSVersion* os;
    bool tooOld;
  };
  // Missing or unreadable parts take the system's own value. 5.x.2601 on XP reads as 5.1.2601,
  // whose build is above 2600, so XP is too old. 5..2 reads as 5.2, above minor 1. A lone dot has
  // no parts and compares the system with itself.
  const Case cases[] = {
      {"", &kNT4, false},
      {"5", &k2000, false},
      {"5", &kNT4, true},
      {"5.1", &k2000, true},
      {"5.1", &kXP, false},
      {"5.0.2195", &k2000, false},
      {"5.0.2195", &k2000Build2194, true},
      {"4.90", &k98, true},
      {"4.10.2222", &k98, false},
      {"6", &kXP, true},
      {"4.99.9999", &kXP, false},   // a newer major decides before minor and build
      {"5.x.2601", &kXP, true},     // an unreadable minor is the system's own
      {"5..2", &kXP, true},         // repeated dots make no empty part: 5.2
      {".", &kXP, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsSystemTooOld(c.value, *c.os), c.tooOld)
        << '"' << c.value << "\" on " << c.os->Major << "." << c.os->Minor << "." << c.os->Build;
  }
}

// Launch checks on a fresh machine with the engine's message boxes logged, a project database
// whose main package holds an English language file, and conditions that hold when the test says.
class LaunchConditionsTest : public ui::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    // The global switch and evaluator are saved here and restored in TearDown, so other tests see
    // them unchanged.
    savedEnabled_ = ConditionsEnabled;
    ConditionsEnabled = true;
    replacedEvaluator_ = InstallConditionEvaluator(&conditions_);
    // Strings 10, 13 and 14 are the admin, unsupported-system and too-old messages; the %s in 14
    // receives the MinOSVersion value.
    MakeFile(OnC("setup/lng/ENU.lng"),
             "[Strings]\r\n"
             "10=Only administrators may install %AppName%.\r\n"
             "13=%AppName% does not run on this Windows.\r\n"
             "14=%AppName% needs Windows %s.\r\n");
  }
  void TearDown() override {
    ConditionsEnabled = savedEnabled_;
    InstallConditionEvaluator(replacedEvaluator_);
    IniFlushAll();
    UiTest::TearDown();
  }

  // Each case starts from an empty project database whose main package's temp path is the folder
  // holding the language file.
  void NewDatabase() {
    run_.FreeProjectDatabase();
    Database().Packages.Add().TempPath = "C:\\setup\\";
    SetVar(&Database(), "AppName", "Acme");
  }
  TxoMainDatabase& Database() { return *run_.MainDatabase; }
  // The line the box log holds for a warning answered with OK.
  static std::string Warning(std::string_view caption, std::string_view text) {
    return R"({"caption":")" + std::string(caption) + R"(","text":")" + std::string(text) +
           R"(","style":8240,"answer":"ok"})";
  }

  SetupRun run_;
  std::set<std::string> holding_;
  PluginEventsDouble plugins_;

 private:
  bool savedEnabled_ = false;
  // Holds exactly the conditions that are in holding_ at the time of the call.
  const TConditionEvaluator conditions_ = [this](const std::string& condition) {
    return holding_.count(condition) > 0;
  };
  // The evaluator installed before SetUp, put back in TearDown.
  const TConditionEvaluator* replacedEvaluator_ = nullptr;
};

TEST_F(LaunchConditionsTest, FirstFailingCheckWarnsOnceAndStopsTheRest) {
  struct Condition {
    const char* condition;
    const char* msg;
  };
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, const char*>> variables;
    std::vector<Condition> conditions;
    bool admin;
    intptr_t pluginAnswer;
    bool allowed;
    std::vector<std::string> warnings;  // texts of the boxes, captioned "Acme"
    bool pluginsAsked;
  };
  // The cases show the order: supported OS, minimum version, admin rights, the database conditions
  // in list order, then the plug-ins. too old fails MinOSVersion before the missing admin rights
  // are seen. In a database condition, Net holds, Missing shows its message with %AppName%
  // expanded, and Other is never evaluated.
  const Case cases[] = {
      {"everything holds",
       {{"SupportedOS", "NT"}, {"MinOSVersion", "5.1.2600"}, {"AdminRights", "1"}},
       {{"Net", "%AppName% needs .NET."}},
       true, 0, true, {}, true},
      {"the space before a token",
       {{"SupportedOS", "2K, XP"}, {"MinOSVersion", "6"}},
       {},
       true, 0, false, {"Acme does not run on this Windows."}, false},
      {"too old",
       {{"MinOSVersion", "5.1.2601"}, {"AdminRights", "1"}},
       {},
       false, 0, false, {"Acme needs Windows 5.1.2601."}, false},
      {"a limited user",
       {{"AdminRights", "1"}},
       {{"Missing", "never shown"}},
       false, 0, false, {"Only administrators may install Acme."}, false},
      {"a limited user may install what needs no rights",
       {{"AdminRights", "0"}},
       {},
       false, 0, true, {}, true},
      {"a database condition",
       {},
       {{"Net", "unused"}, {"Missing", "%AppName% needs .NET."}, {"Other", "not reached"}},
       true, 0, false, {"Acme needs .NET."}, false},
      {"a database condition without a message",
       {},
       {{"Missing", ""}},
       true, 0, false, {}, false},
      {"a plug-in objects", {}, {}, true, 1, false, {}, true},
  };
  // Only Net holds; Missing and Other fail.
  holding_ = {"Net"};
  gRun.ui.AppTitle = "Acme";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NewDatabase();
    for (const auto& [name, value] : c.variables) SetVar(&Database(), name, value);
    for (const Condition& condition : c.conditions) {
      TxoLaunchCondition& added = Database().LaunchConditions.Add();
      added.Condition = condition.condition;
      added.Msg = condition.msg;
    }
    // Switches the simulated user between administrator and limited user per case.
    ASSERT_TRUE(host::SetUserIsAdmin(c.admin));
    // A nonzero plug-in answer to EV_CHECKLAUNCHCONDITIONS vetoes the launch, as in a plug-in
    // objects.
    plugins_.Answer(EV_CHECKLAUNCHCONDITIONS, c.pluginAnswer);
    // Both logs span all cases, so only entries added after this point are compared.
    const size_t boxesBefore = Boxes().size();
    const size_t sentBefore = plugins_.sent().size();

    // Every case checks against Windows XP 5.1.2600.
    EXPECT_EQ(CheckLaunchConditions(Database(), kXP), c.allowed);

    std::vector<std::string> expected;
    for (const std::string& text : c.warnings) expected.push_back(Warning("Acme", text));
    const std::vector<std::string> boxes = Boxes();
    EXPECT_EQ(std::vector<std::string>(boxes.begin() + boxesBefore, boxes.end()), expected);
    const std::vector<PluginEventsDouble::Sent> asked(plugins_.sent().begin() + sentBefore,
                                                      plugins_.sent().end());
    if (c.pluginsAsked) {
      EXPECT_EQ(asked, (std::vector<PluginEventsDouble::Sent>{{EV_CHECKLAUNCHCONDITIONS, "", false}}));
    } else {
      EXPECT_TRUE(asked.empty());
    }
  }
}

TEST_F(LaunchConditionsTest, WarningIsCaptionedWarningBeforeALanguageNamedTheApplication) {
  NewDatabase();
  SetVar(&Database(), "SupportedOS", "9X");
  // No language has set the title yet, so the caption falls back to Warning.
  ASSERT_TRUE(gRun.ui.AppTitle.empty());
  EXPECT_FALSE(CheckLaunchConditions(Database(), kXP));
  EXPECT_EQ(Boxes(), (std::vector<std::string>{Warning("Warning", "Acme does not run on this Windows.")}));
}

// The sequence's language and launch phases of the setup program do the work on the open machine
// (a fresh one is Windows XP) instead of stopping.
TEST_F(LaunchConditionsTest, EnginePhasesBuildTheListChooseTheLanguageAndCheckTheMachine) {
  NewDatabase();
  SetVar(&Database(), "Languages", "DEU,ENU");
  // Without automatic selection the first listed language, DEU, is chosen, and the title becomes
  // the application name.
  SetVar(&Database(), "AutoSelectLanguage", "0");
  SetVar(&Database(), "MinOSVersion", "6.0");
  EngineLanguagePhases languages(run_);
  languages.BuildLanguageList();
  languages.ChooseStartLanguage();
  EXPECT_EQ(gRun.language.LanguageList,
            (std::vector<std::string>{"DEU=German (Germany)", "ENU=English (United States)"}));
  EXPECT_EQ(GetVar(&Database(), "LangID", ""), "DEU");
  EXPECT_EQ(gRun.ui.AppTitle, "Acme");

  // Switching to ENU makes message 13 come from the English file.
  SetVar(&Database(), "LangID", "ENU");
  EXPECT_EQ(languages.GetMessage(13), "Acme does not run on this Windows.");
  EngineLaunchConditionPhases launchConditions(run_);
  // MinOSVersion 6.0 is above the machine's XP, so the launch phase fails with message 14 filled
  // in.
  EXPECT_FALSE(launchConditions.CheckLaunchConditions());
  EXPECT_EQ(Boxes(), (std::vector<std::string>{Warning("Acme", "Acme needs Windows 6.0.")}));
}

}  // namespace
}  // namespace tessaly

/*
 * Drives RunMainSequence over RecordingPhases, which write one log line per phase call or event,
 * so each test compares the log with kFreshRun or with a part of it joined to finishing steps. The
 * cases cover the fresh run, each failing phase, aborts, exceptions that must still let the
 * finishing run, rollback, resume and suspension, the restart question and repair. FreshRunThrough
 * cuts kFreshRun after a given line, and Finishing appends the steps an ended run takes. Reset
 * gives each case a clean global run state and new phases.
 */
#include "engine/MainSequence.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/RunState.h"
#include "tests/engine/phases/RecordingPhases.h"
#include "tests/testing/FreshRunState.h"

namespace tessaly {
namespace {

using Log = std::vector<std::string>;
using test::RecordingPhases;

// A fresh run of a project with one further package, every phase succeeding.
const Log kFreshRun = {
    "PrepareProcess",
    "CreateMainWindow",
    "WriteUnpackerLibrary C:\\Temp\\ABC\\unpack.dll",
    "SetCurrentDirectory C:\\Setup\\",
    "LoadSilentSettings C:\\Setup\\setup.sss",
    "ApplySilentVariables",
    "InitVariables",
    "AddMainPackage C:\\Setup\\setup.exe",
    "VerifyPackage 0",
    "PreparePackages",
    "LoadPackageDatabase 0",
    "LoadProjectDatabase",
    "ApplySilentVariables",
    "InitVariables",
    "SetRebootOnFinish 0",
    "SetVar Reboot=0",
    "BuildLanguageList",
    "ChooseStartLanguage",
    "LoadPlugins 0",
    "SelectInitialInstallType",
    "CheckLaunchConditions",
    "EV_START 0 all",
    "SetInstallState isUnknown",
    "EV_BEFOREPROCESSITEMS 393216 first",
    "RunProgramsBeforeDialogs",
    "EV_AFTERPROCESSITEMS 393216 all",
    "ClearInstallStateData",
    "EV_SHOWDIALOGS 0 first",
    "MarkSelectedComponents",
    "AssignComponentPackages",
    "SetPackageFileFromName 1",
    "VerifyPackage 1",
    "PreparePackages",
    "LoadPackageDatabase 1",
    "MergePackageComponents",
    "LoadPlugins 1",
    "EV_BEFOREINSTALL 0 first",
    "RunInstallation",
    "EV_AFTERINSTALL 0 all",
    "EV_SHOWDIALOGS 1 first",
    "WriteResumeCommand",
    "EV_FINISH 1 all",
    "UnloadAllPlugins",
    "SetCurrentDirectory C:\\Work",
    "FlushIniFiles",
    "FreeProjectDatabase",
    "DestroyMainWindow",
};

// The last finishing steps, which release what the run built.
Log Release() {
  // These five lines end the log of each run that got past start-up, including runs whose phases
  // throw.
  return {"UnloadAllPlugins", "SetCurrentDirectory C:\\Work", "FlushIniFiles",
          "FreeProjectDatabase", "DestroyMainWindow"};
}

// The finishing steps after the run's own steps, when nothing is to be rolled back.
Log Finishing(bool startSent, bool result) {
  Log log;
  // A failed run resets Reboot before its finish event, so no restart follows.
  if (!result) log.push_back("SetVar Reboot=0");
  // EV_FINISH carries 1 for success and 0 for failure, and appears only if the start event counted
  // as sent.
  if (startSent) log.push_back(std::string("EV_FINISH ") + (result ? "1" : "0") + " all");
  const Log release = Release();
  log.insert(log.end(), release.begin(), release.end());
  return log;
}

// The fresh run's log up to and including its `occurrence`-th line equal to `line`.
Log FreshRunThrough(const std::string& line, int occurrence = 1) {
  Log log;
  for (const std::string& entry : kFreshRun) {
    log.push_back(entry);
    // Counts matches down: FreshRunThrough with PreparePackages and 2 stops at the second
    // PreparePackages, the one for package 1.
    if (entry == line && --occurrence == 0) return log;
  }
  // Reaching the end means the expected line is not in kFreshRun, so the test's own table is
  // wrong.
  ADD_FAILURE() << "the fresh run has no line " << line;
  return log;
}

Log Concat(Log first, const Log& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

// `log` with its line `from` replaced by `to`.
Log Replaced(Log log, const std::string& from, const std::string& to) {
  // Replaces every equal line; used to turn SetRebootOnFinish 0 into 1 when the database asks for
  // a reboot.
  std::replace(log.begin(), log.end(), from, to);
  return log;
}

class MainSequenceTest : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }

  // A fresh run state and phases that answer as in kFreshRun.
  void Reset() {
    // The run state is global, so each case clears it and sets the temp folder again before new
    // phases are made.
    ResetRunState();
    gRun.context.TempDir = "C:\\Temp\\ABC\\";
    phases.emplace();
    // AssignComponentPackages leaves two packages, so the sequence goes on to set, verify, prepare
    // and load package 1.
    phases->database.packagesAfterAssign = 2;
  }

  bool Run(std::vector<std::string> arguments = {"setup.exe"}) {
    commandLine = CommandLine(std::move(arguments));
    return RunMainSequence(phases->All(), commandLine);
  }

  test::FreshRunState runState;
  std::optional<RecordingPhases> phases;
  CommandLine commandLine;
};

TEST_F(MainSequenceTest, FreshRunCallsEveryPhaseInOrder) {
  EXPECT_TRUE(Run());
  EXPECT_EQ(phases->log, kFreshRun);
  // The program path joins the setup folder with the first argument, while SavedCurrentDir keeps
  // the folder the run started in, which is restored at the end.
  EXPECT_EQ(gRun.context.ExePath, "C:\\Setup\\setup.exe");
  EXPECT_EQ(gRun.context.SavedCurrentDir, "C:\\Work");
  EXPECT_EQ(gRun.ui.MsgBoxExtraFlags, 65536u);
  // Reboot is 0 in a fresh run, so no restart is due at exit.
  EXPECT_FALSE(gRun.flags.RebootAtExit);
}

// Every answer that stops the run: the steps up to it, its message, and the finishing steps.
TEST_F(MainSequenceTest, EachFailingPhaseEndsTheRunThere) {
  struct Stop {
    const char* what;
    std::function<void(RecordingPhases&)> setup;
    std::string through;
    int occurrence;
    Log messages;
    bool startSent;
  };
  // fail makes the named phase return false; answer makes a plug-in answer 1 to the named event,
  // which ends the run.
  const auto fail = [](const char* line) {
    return [line](RecordingPhases& p) { p.results[line] = false; };
  };
  const auto answer = [](const char* line) {
    return [line](RecordingPhases& p) { p.plugins.answers[line] = 1; };
  };
  // Stops before EV_START finish without EV_FINISH. A failing program before the dialogs still
  // lets EV_AFTERPROCESSITEMS and ClearInstallStateData run. A missing component or package
  // reported by the database phases leads to an error box naming it.
  const std::vector<Stop> stops = {
      {"main package not verified", fail("VerifyPackage 0"), "VerifyPackage 0", 1, {}, false},
      {"main package not prepared", fail("PreparePackages"), "PreparePackages", 1,
       {"ErrorBox Cannot prepare main package.\rProbably incorrect TMP/TEMP variables or there is "
        "no execute permission for temporary folder."},
       false},
      {"main package database", fail("LoadPackageDatabase 0"), "LoadPackageDatabase 0", 1, {},
       false},
      {"main plug-ins", fail("LoadPlugins 0"), "LoadPlugins 0", 1, {}, false},
      {"launch conditions", fail("CheckLaunchConditions"), "CheckLaunchConditions", 1, {}, false},
      {"program before the dialogs", fail("RunProgramsBeforeDialogs"), "ClearInstallStateData", 1,
       {}, true},
      {"dialogs cancelled", answer("EV_SHOWDIALOGS 0 first"), "EV_SHOWDIALOGS 0 first", 1, {},
       true},
      {"component missing", [](RecordingPhases& p) { p.database.missingComponent = "Docs"; },
       "MarkSelectedComponents", 1, {"ErrorBox Error|Component ID=\"Docs\" not found."}, true},
      {"package missing", [](RecordingPhases& p) { p.database.missingPackage = "extra"; },
       "AssignComponentPackages", 1,
       {"ErrorBox Error|Can't find package \"extra\" in main database."}, true},
      {"further package not verified", fail("VerifyPackage 1"), "VerifyPackage 1", 1, {}, true},
      {"further packages not prepared",
       [](RecordingPhases& p) {
         // PreparePackages fails only once package 1 has been verified, so the main package's
         // preparation still succeeds and the second call is the one that fails.
         p.onCall = [&p](const std::string& line) {
           if (line == "VerifyPackage 1") p.results["PreparePackages"] = false;
         };
       },
       "PreparePackages", 2, {"ErrorBox Error|Cannot prepare packages."}, true},
      {"further package database", fail("LoadPackageDatabase 1"), "LoadPackageDatabase 1", 1, {},
       true},
      {"installation vetoed", answer("EV_BEFOREINSTALL 0 first"), "EV_BEFOREINSTALL 0 first", 1,
       {}, true},
      {"installation failed", fail("RunInstallation"), "RunInstallation", 1, {}, true},
      {"closing dialogs cancelled", answer("EV_SHOWDIALOGS 1 first"), "EV_SHOWDIALOGS 1 first", 1,
       {}, true},
  };
  for (const Stop& stop : stops) {
    Reset();
    stop.setup(*phases);
    EXPECT_FALSE(Run()) << stop.what;
    // Expected: the fresh run through the failing step, its error box if any, then the failure
    // finishing.
    const Log expected = Concat(Concat(FreshRunThrough(stop.through, stop.occurrence), stop.messages),
                                Finishing(stop.startSent, false));
    EXPECT_EQ(phases->log, expected) << stop.what;
  }
}

// AbortRequested, set by a plug-in during a phase, ends the run right after it.
TEST_F(MainSequenceTest, AbortEndsTheRunAfterTheCurrentPhase) {
  struct Abort {
    std::string during;
    std::string through;  // the last step that still runs
    bool startSent;
  };
  // An abort during EV_START already suppresses the finish event; one during EV_AFTERPROCESSITEMS
  // still lets ClearInstallStateData run.
  const Abort aborts[] = {
      {"LoadPlugins 0", "LoadPlugins 0", false},
      {"CheckLaunchConditions", "CheckLaunchConditions", false},
      {"EV_START 0 all", "EV_START 0 all", false},
      {"EV_AFTERPROCESSITEMS 393216 all", "ClearInstallStateData", true},
      {"EV_SHOWDIALOGS 0 first", "EV_SHOWDIALOGS 0 first", true},
      {"LoadPlugins 1", "LoadPlugins 1", true},
      {"EV_BEFOREINSTALL 0 first", "EV_BEFOREINSTALL 0 first", true},
      {"EV_AFTERINSTALL 0 all", "EV_AFTERINSTALL 0 all", true},
      {"EV_SHOWDIALOGS 1 first", "EV_SHOWDIALOGS 1 first", true},
  };
  for (const Abort& abort : aborts) {
    Reset();
    // The flag is raised as the named line is logged, that is, inside that step.
    phases->onCall = [&abort](const std::string& line) {
      if (line == abort.during) gRun.flags.AbortRequested = true;
    };
    EXPECT_FALSE(Run()) << abort.during;
    EXPECT_EQ(phases->log,
              Concat(FreshRunThrough(abort.through), Finishing(abort.startSent, false)))
        << abort.during;
  }
}

TEST_F(MainSequenceTest, StartUpFailuresReturnWithoutFinishing) {
  // Before the unpacker is written, a failure shows its box and returns at once; none of the
  // finishing steps run.
  phases->results["CreateMainWindow"] = false;
  EXPECT_FALSE(Run());
  EXPECT_EQ(phases->log, (Log{"PrepareProcess", "CreateMainWindow",
                             "ErrorBox Can't create main window!"}));

  Reset();
  phases->results["WriteUnpackerLibrary C:\\Temp\\ABC\\unpack.dll"] = false;
  EXPECT_FALSE(Run());
  EXPECT_EQ(phases->log, (Log{"PrepareProcess", "CreateMainWindow",
                             "WriteUnpackerLibrary C:\\Temp\\ABC\\unpack.dll",
                             "ErrorBox Can't extract UNPACK.DLL"}));
}

TEST_F(MainSequenceTest, FailedRunRollsBackUnlessDisabled) {
  // The rollback path: Reboot reset, a status text around Rollback, the status hidden, then the
  // failed finish event.
  const Log rollback = {"SetVar Reboot=0", "CM_SHOWSTATUSTEXT \"message 18\" 750 first", "Rollback",
                        "CM_HIDESTATUSTEXT 0 0 first", "EV_FINISH 0 all"};
  // Cancelling the first dialogs with two recorded actions makes the run roll them back.
  phases->plugins.answers["EV_SHOWDIALOGS 0 first"] = 1;
  phases->installation.actionCount = 2;
  // Reboot=1 shows only in SetRebootOnFinish; the failed run clears it, so there is no reboot at
  // exit.
  phases->database.variables["Reboot"] = "1";
  EXPECT_FALSE(Run());
  EXPECT_EQ(phases->log,
            Replaced(Concat(Concat(FreshRunThrough("EV_SHOWDIALOGS 0 first"), rollback), Release()),
                     "SetRebootOnFinish 0", "SetRebootOnFinish 1"));
  EXPECT_FALSE(gRun.flags.RebootAtExit);

  for (const bool disabled : {true, false}) {
    Reset();
    phases->plugins.answers["EV_SHOWDIALOGS 0 first"] = 1;
    // Rollback is skipped when DisableRollback is set despite two actions, and when there is
    // nothing to undo; only the former sets RollbackDisabled.
    phases->installation.actionCount = disabled ? 2 : 0;
    if (disabled) phases->database.variables["DisableRollback"] = "1";
    EXPECT_FALSE(Run());
    EXPECT_EQ(std::count(phases->log.begin(), phases->log.end(), "Rollback"), 0) << disabled;
    EXPECT_EQ(gRun.flags.RollbackDisabled, disabled);
  }
}

// An exception from a phase passes on, after the finishing steps have run; one from the rollback
// still hides the status text and lets the rest of the finishing run.
TEST_F(MainSequenceTest, ExceptionsPassAfterTheFinishingSteps) {
  phases->installation.actionCount = 1;
  phases->onCall = [](const std::string& line) {
    // A throw from RunInstallation with one action recorded still gets the rollback and the full
    // release before it leaves Run.
    if (line == "RunInstallation") throw std::runtime_error("Unknown variable");
  };
  EXPECT_THROW(Run(), std::runtime_error);
  const Log rollback = {"SetVar Reboot=0", "CM_SHOWSTATUSTEXT \"message 18\" 750 first", "Rollback",
                        "CM_HIDESTATUSTEXT 0 0 first", "EV_FINISH 0 all"};
  EXPECT_EQ(phases->log, Concat(Concat(FreshRunThrough("RunInstallation"), rollback), Release()));

  Reset();
  phases->installation.actionCount = 1;
  phases->results["RunInstallation"] = false;
  phases->onCall = [](const std::string& line) {
    // Here the installation fails normally and the rollback itself throws; the status text is
    // still hidden and EV_FINISH sent.
    if (line == "Rollback") throw std::runtime_error("rollback failed");
  };
  try {
    Run();
    ADD_FAILURE() << "the rollback's exception must pass";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "rollback failed");
  }
  EXPECT_EQ(phases->log, Concat(Concat(FreshRunThrough("RunInstallation"), rollback), Release()));

  Reset();
  phases->onCall = [](const std::string& line) {
    // LoadProjectDatabase comes before EV_START, so a throw there gets only the failure finishing.
    if (line == "LoadProjectDatabase") throw std::runtime_error("Invalid XML. Line 1, position 1.");
  };
  EXPECT_THROW(Run(), std::runtime_error);
  EXPECT_EQ(phases->log, Concat(FreshRunThrough("LoadProjectDatabase"), Finishing(false, false)));
}

// A plug-in that raises while being unloaded still lets every later finishing step run; its
// exception passes on after them, behind the rollback's when both raise.
TEST_F(MainSequenceTest, UnloadingErrorsPassAfterTheFinishingSteps) {
  // First case: a successful run whose unloading throws. Second: a failed run whose rollback
  // throws as well; the rollback's exception is the one that passes.
  const struct {
    bool rollbackRaises;
    const char* passes;
  } cases[] = {{false, "unloading failed"}, {true, "rollback failed"}};
  for (const auto& c : cases) {
    Reset();
    phases->installation.actionCount = 1;
    phases->results["RunInstallation"] = !c.rollbackRaises;
    phases->onCall = [&c](const std::string& line) {
      if (line == "UnloadAllPlugins") throw std::runtime_error("unloading failed");
      if (line == "Rollback" && c.rollbackRaises) throw std::runtime_error("rollback failed");
    };
    try {
      Run();
      ADD_FAILURE() << "an exception must pass";
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(), c.passes);
    }
    const Log release = Release();
    // Only the tail is checked: the five release lines must still end the log after the throw.
    ASSERT_GE(phases->log.size(), release.size());
    EXPECT_EQ(Log(phases->log.end() - static_cast<std::ptrdiff_t>(release.size()), phases->log.end()),
              release)
        << c.passes;
  }
}

TEST_F(MainSequenceTest, ResumedRunSkipsWhatWasDone) {
  gRun.flags.ResumeMode = true;
  // Resuming at kRegServers skips the unpacker, package loading, the project database, launch
  // conditions, the first dialogs and EV_BEFOREINSTALL, and activates the saved install type
  // instead of choosing one.
  phases->resume.installState = InstallState::kRegServers;
  phases->packages.packageCount = 2;  // the saved database holds the packages
  EXPECT_TRUE(Run());
  EXPECT_EQ(phases->log, (Log{
                            "PrepareProcess",
                            "CreateMainWindow",
                            "SetCurrentDirectory C:\\Setup\\",
                            "LoadSilentSettings C:\\Setup\\setup.sss",
                            "InitVariables",
                            "SetVar Reboot=0",
                            "BuildLanguageList",
                            "ChooseStartLanguage",
                            "LoadPlugins 0",
                            "ActivateSavedInstallType",
                            "EV_START 0 all",
                            "LoadPlugins 1",
                            "RunInstallation",
                            "EV_AFTERINSTALL 0 all",
                            "EV_SHOWDIALOGS 1 first",
                            "WriteResumeCommand",
                            "EV_FINISH 1 all",
                            "UnloadAllPlugins",
                            "SetCurrentDirectory C:\\Work",
                            "FlushIniFiles",
                            "FreeProjectDatabase",
                            "DestroyMainWindow",
                        }));
}

// Interrupted among the programs before the dialogs, the run re-enters them and then goes on as a
// fresh one: dialogs, components, packages, the installation event.
TEST_F(MainSequenceTest, ResumeBeforeTheDialogsContinuesAsAFreshRun) {
  gRun.flags.ResumeMode = true;
  // kRunAppBeforeDialogs re-enters the programs before the dialogs, after which the run leaves
  // resume mode.
  phases->resume.installState = InstallState::kRunAppBeforeDialogs;
  phases->packages.packageCount = 1;
  EXPECT_TRUE(Run());
  const auto from = [this](const char* line) {
    return std::find(phases->log.begin(), phases->log.end(), line);
  };
  ASSERT_NE(from("EV_START 0 all"), phases->log.end());
  // From EV_START up to restoring the current directory, the log equals the fresh run's.
  EXPECT_EQ(Log(from("EV_START 0 all"), from("SetCurrentDirectory C:\\Work")),
            Log(std::find(kFreshRun.begin(), kFreshRun.end(), "EV_START 0 all"),
                std::find(kFreshRun.begin(), kFreshRun.end(), "SetCurrentDirectory C:\\Work")));
  EXPECT_FALSE(gRun.flags.ResumeMode);
  // The main package is not verified again on resume.
  EXPECT_EQ(std::count(phases->log.begin(), phases->log.end(), "VerifyPackage 0"), 0);
}

// Windows going down while a program before the dialogs runs saves the state: the run is not a
// failure, so the resume command is written and the folder kept, and no finish event is sent.
TEST_F(MainSequenceTest, SuspensionBeforeTheDialogsKeepsTheResume) {
  phases->installation.actionCount = 1;
  phases->onCall = [](const std::string& line) {
    // Raising both flags inside the programs phase acts like a granted session end.
    if (line == "RunProgramsBeforeDialogs") {
      gRun.flags.ResumePending = true;
      gRun.flags.ShutdownStarted = true;
    }
  };
  EXPECT_TRUE(Run());
  Log expected = FreshRunThrough("RunProgramsBeforeDialogs");
  // The run goes straight to the resume command and the release: no closing events, no Reboot
  // reset and no EV_FINISH.
  expected.push_back("WriteResumeCommand");
  EXPECT_EQ(phases->log, Concat(expected, Release()));
  EXPECT_TRUE(gRun.flags.ResumePending);
}

TEST_F(MainSequenceTest, SuspendedInstallationSkipsTheClosingEvents) {
  phases->onCall = [](const std::string& line) {
    // Only ResumePending is raised here, and the closing events and dialogs are skipped just the
    // same.
    if (line == "RunInstallation") gRun.flags.ResumePending = true;
  };
  EXPECT_TRUE(Run());
  Log expected = FreshRunThrough("RunInstallation");
  expected.push_back("WriteResumeCommand");
  EXPECT_EQ(phases->log, Concat(expected, Release()));
}

TEST_F(MainSequenceTest, RestartQuestion) {
  // The database asks for a restart: "Reboot" is set again at the end and the plug-ins asked.
  phases->database.variables["Reboot"] = "1";
  EXPECT_TRUE(Run());
  Log expected = FreshRunThrough("EV_SHOWDIALOGS 1 first");
  // After the closing dialogs Reboot is set again and EV_QUERYREBOOT asked before the resume
  // command; the run succeeds, so EV_FINISH carries 1.
  for (const char* line : {"SetVar Reboot=1", "EV_QUERYREBOOT 0 first", "WriteResumeCommand"}) {
    expected.push_back(line);
  }
  EXPECT_EQ(phases->log, Replaced(Concat(expected, Finishing(true, true)), "SetRebootOnFinish 0",
                                  "SetRebootOnFinish 1"));
  EXPECT_TRUE(gRun.flags.RebootAtExit);

  // A plug-in may take the restart back while it is asked.
  Reset();
  phases->database.variables["Reboot"] = "1";
  phases->onCall = [this](const std::string& line) {
    // The plug-in clears Reboot while it is asked, and the sequence reads the variable afterwards.
    if (line == "EV_QUERYREBOOT 0 first") phases->database.variables["Reboot"] = "0";
  };
  EXPECT_TRUE(Run());
  EXPECT_FALSE(gRun.flags.RebootAtExit);

  // Once Windows announced its shut-down, nobody is asked.
  Reset();
  phases->database.variables["Reboot"] = "1";
  phases->onCall = [](const std::string& line) {
    // ShutdownStarted raised during the installation suppresses the question.
    if (line == "RunInstallation") gRun.flags.ShutdownStarted = true;
  };
  EXPECT_TRUE(Run());
  EXPECT_EQ(std::count(phases->log.begin(), phases->log.end(), "EV_QUERYREBOOT 0 first"), 0);
}

TEST_F(MainSequenceTest, RepairTakesTheStoredSilentSettings) {
  // LogFile expands with InstallPath to C:\App\install.log before the install log is set.
  phases->database.variables = {{"AppID", "MyApp"},
                                {"LogFile", "%InstallPath%\\install.log"},
                                {"InstallPath", "C:\\App"}};
  const std::string key = "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\MyApp";
  // Only the current-user key names the settings; the machine key is read first and found empty.
  phases->process.registry["HKCU" + key + "|SilentSettings"] = "C:\\App\\install.sss";
  phases->process.existingFiles.insert("C:\\App\\install.sss");
  EXPECT_TRUE(Run({"setup.exe", "/repair", "MyApp"}));
  EXPECT_TRUE(gRun.flags.RepairMode);
  // Repair reads the settings file named in the application's uninstall key and applies its
  // variables. It then runs silently with SilentMode 2, selects the stored features, and activates
  // the saved install type rather than choosing one.
  const Log repair = {
      "SetVar Reboot=0",
      "SetInstallLogFile C:\\App\\install.log",
      "ReadRegistryString HKLM" + key + "|SilentSettings",
      "ReadRegistryString HKCU" + key + "|SilentSettings",
      "LoadSilentSettings C:\\App\\install.sss",
      "ApplySilentVariables",
      "SetVar SilentMode=2",
      "SelectSilentSettingsFeatures",
      "BuildLanguageList",
      "ChooseStartLanguage",
      "LoadPlugins 0",
      "ActivateSavedInstallType",
      "CheckLaunchConditions",
  };
  // The repair steps are checked from the Reboot reset onward.
  const auto start = std::find(phases->log.begin(), phases->log.end(), "SetVar Reboot=0");
  ASSERT_NE(start, phases->log.end());
  EXPECT_EQ(Log(start, start + static_cast<std::ptrdiff_t>(repair.size())), repair);
}

TEST_F(MainSequenceTest, RepairIsRefusedForAnotherApplicationOrWithoutSettings) {
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    bool settingsExist;
    bool settingsChanged = false;
  };
  // -REPAIR is accepted as the switch, but the ID must match AppID exactly, case included. A
  // registered settings file that is missing or recorded as changed is refused too.
  const Case cases[] = {
      {"ID differing in case", {"setup.exe", "-REPAIR", "myapp"}, true},
      {"settings file missing", {"setup.exe", "/repair", "MyApp"}, false},
      {"no settings registered and no ID given", {"setup.exe", "/repair"}, false},
      {"settings file changed since the installation", {"setup.exe", "/repair", "MyApp"}, true, true},
  };
  for (const Case& c : cases) {
    Reset();
    phases->database.variables["AppID"] = "MyApp";
    if (c.settingsExist) {
      phases->process.registry["HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"
                               "MyApp|SilentSettings"] = "C:\\s.sss";
      phases->process.existingFiles.insert("C:\\s.sss");
      if (c.settingsChanged) phases->process.changedFiles.insert("C:\\s.sss");
    }
    EXPECT_FALSE(Run(c.arguments)) << c.what;
    const auto box = std::find(phases->log.begin(), phases->log.end(),
                               "ErrorBox Cannot repair application!");
    ASSERT_NE(box, phases->log.end()) << c.what;
    // Refusal comes before EV_START: the box is followed only by the failure finishing.
    EXPECT_EQ(Log(box + 1, phases->log.end()), Finishing(false, false)) << c.what;
  }
}

}  // namespace
}  // namespace tessaly

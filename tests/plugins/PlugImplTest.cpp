/*
 * Tests how the plug-in host loads the libraries of a package's plug-in entries and how it talks
 * to them afterwards. The fixture installs test plug-in libraries into the package's numbered
 * plugins folders. Those libraries write every message they receive to a shared log, so the tests
 * compare that log with the expected order of events. Later tests load three plug-ins and check
 * broadcast rules, unload order and relayed messages. They also check how broadcasts from a worker
 * thread reach the main thread and how an expression error in a service comes out after the
 * plug-in's handler returns.
 */
#include "plugins/PlugImpl.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "database/Variables.h"
#include "expr/ExprEval.h"
#include "platform/Window.h"
#include "platform/WorkerThread.h"
#include "support/RunState.h"
#include "tests/plugins/PluginFixture.h"
#include "ui/MainWnd.h"
#include "ui/WindowUtils.h"

namespace tessaly::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class PlugImplTest : public PluginFixture {
 protected:
  // Registering "TEST_ASK" on every call returns the same number each time. `excluded` is a
  // plug-in number; 0 excludes no plug-in. `toAll` false means the broadcast stops at the first
  // non-zero answer.
  intptr_t Ask(bool toAll, uint32_t excluded = 0) {
    return Host().Broadcast(excluded, Host().RegisterMessageName("TEST_ASK"), toAll, 1, 2);
  }
};

TEST_F(PlugImplTest, LoadingSendsTheStartupRecordThenLoadThenTheLanguage) {
  TxoPackage& package = Project(
      "<xo2project><packages><package filename='setup'><plugins>"
      "<plugin id='Alpha' configfile='alpha.ini'/>"
      "</plugins></package></packages></xo2project>");
  Install("alpha", 0);
  SetVar(database.get(), "LangID", "DEU");
  ASSERT_TRUE(Host().LoadPlugins(package));

  const std::string folder = package.TempPath + "plugins\\0\\";
  EXPECT_THAT(IDs(), ElementsAre("Alpha"));
  // Plug-in numbers start at 1, not 0.
  EXPECT_EQ(Host().Plugins()[0]->Number, 1);
  EXPECT_EQ(Host().Plugins()[0]->FileName, folder + "alpha.dll");
  // At load a plug-in receives the startup record, then EV_LOAD, then EV_LANGUAGECHANGED with the
  // LangID value. The relative config file name reaches it already resolved against the entry's
  // folder.
  EXPECT_THAT(LogOf("Alpha"), ElementsAre("EV_SETSTARTUPINFO number=1 config=" + folder + "alpha.ini",
                                          "EV_LOAD 0 0", "EV_LANGUAGECHANGED DEU 0"));
  // The host writes the resolved config name back into the project entry.
  EXPECT_EQ(package.Plugins.Items(0).ConfigFile, folder + "alpha.ini")
      << "the project's entry holds the absolute name";
  EXPECT_THAT(boxes, IsEmpty());
}

// A resumed run loads its plug-ins from the saved project, whose names are absolute already.
TEST_F(PlugImplTest, AnAbsoluteConfigFileStaysAsItIs) {
  TxoPackage& package = Project(
      "<xo2project><packages><package filename='setup'><plugins>"
      "<plugin id='Alpha' configfile='C:\\settings\\alpha.ini'/>"
      "</plugins></package></packages></xo2project>");
  Install("alpha", 0);
  ASSERT_TRUE(Host().LoadPlugins(package));
  EXPECT_EQ(Host().Plugins()[0]->ConfigFile, "C:\\settings\\alpha.ini");
}

TEST_F(PlugImplTest, WithoutLangIdThePluginHearsEnu) {
  TxoPackage& package = Project(
      "<xo2project><packages><package filename='setup'><plugins><plugin id='Alpha'/>"
      "</plugins></package></packages></xo2project>");
  Install("alpha", 0);
  ASSERT_TRUE(Host().LoadPlugins(package));
  // With no config file in the entry, the startup record carries an empty name. With LangID unset,
  // the plug-in hears "ENU".
  EXPECT_THAT(LogOf("Alpha"), ElementsAre("EV_SETSTARTUPINFO number=1 config=", "EV_LOAD 0 0",
                                          "EV_LANGUAGECHANGED ENU 0"));
}

TEST_F(PlugImplTest, OfTwoLibrariesInAFolderTheOneWithTheEntrysIdLoads) {
  TxoPackage& package = Project(
      "<xo2project><packages><package filename='setup'><plugins><plugin id='Beta'/>"
      "</plugins></package></packages></xo2project>");
  Install("alpha", 0);
  Install("beta", 0);
  // Both libraries in folder 0 are asked for their ID. Only the one whose ID matches the entry
  // stays loaded.
  ASSERT_TRUE(Host().LoadPlugins(package));
  EXPECT_THAT(IDs(), ElementsAre("Beta"));
  // Alpha's log is empty because asking for the ID is not an event that the test plug-ins log.
  EXPECT_THAT(LogOf("Alpha"), IsEmpty()) << "Alpha was asked for its ID and freed";
  EXPECT_THAT(LogOf("Beta"), ::testing::SizeIs(3));
}

TEST_F(PlugImplTest, AnEntryWithoutALibraryStopsTheLoadingWithTheBox) {
  TxoPackage& package = Project(
      "<xo2project><packages><package filename='setup'><plugins>"
      "<plugin id='Alpha'/><plugin id='Missing'/><plugin id='Beta'/>"
      "</plugins></package></packages></xo2project>");
  Install("alpha", 0);
  // Folder 1 stays empty, so the second entry ("Missing") finds no library.
  Install("beta", 2);
  // The first entry that fails ends the loading with false. Plug-ins loaded before it stay loaded.
  EXPECT_FALSE(Host().LoadPlugins(package));
  EXPECT_THAT(boxes, ElementsAre("Error/Cannot load \"Missing\" plug-in."));
  EXPECT_THAT(IDs(), ElementsAre("Alpha")) << "the later entry is not tried";
}

TEST_F(PlugImplTest, AnEntryWhoseConditionFailsLoadsNothingAndTheNextOneLoads) {
  TxoPackage& package = Project(
      "<xo2project><packages><package filename='setup'><plugins>"
      "<plugin id='Beta' condition='0'/><plugin id='Alpha'/>"
      "</plugins></package></packages></xo2project>");
  Install("beta", 0);
  // Entries map to folders by index, so Alpha sits in folder 1 as the second entry.
  Install("alpha", 1);
  ASSERT_TRUE(Host().LoadPlugins(package));
  EXPECT_THAT(IDs(), ElementsAre("Alpha"));
  EXPECT_THAT(LogOf("Beta"), IsEmpty());
  // Numbers count the plug-ins actually loaded, so Alpha becomes 1 even though it is the second
  // entry.
  EXPECT_EQ(Host().Plugins()[0]->Number, 1);
}

TEST_F(PlugImplTest, APluginThatDeclinesLoadIsGoneWithoutUnload) {
  TxoPackage& package = Project(
      "<xo2project><packages><package filename='setup'><plugins>"
      "<plugin id='Declining'/><plugin id='Alpha'/>"
      "</plugins></package></packages></xo2project>");
  Install("declining", 0);
  Install("alpha", 1);
  // A plug-in that declines EV_LOAD does not fail the loading.
  ASSERT_TRUE(Host().LoadPlugins(package)) << "a declining plug-in still handles its entry";
  EXPECT_THAT(IDs(), ElementsAre("Alpha"));
  EXPECT_EQ(Host().Plugins()[0]->Number, 1) << "its number is free again";
  Host().UnloadAll();
  // The declining plug-in got only the startup record and EV_LOAD, with no EV_UNLOAD, although
  // UnloadAll ran.
  EXPECT_THAT(LogOf("Declining"),
              ElementsAre("EV_SETSTARTUPINFO number=1 config=", "EV_LOAD 0 0"));
  EXPECT_THAT(LogOf("Alpha"), ::testing::Contains("EV_UNLOAD 0 0"));
}

struct RefusalCase {
  const char* name;
  const char* fixture;  // installed as "plugin.dll"; empty: a file that is no library
  const char* entry;
};

TEST_F(PlugImplTest, LibrariesThatAreNoPluginOfThePackageAreSkipped) {
  const RefusalCase cases[] = {
      {"a newer engine required", "newer", "Newer"},
      {"byte 534 set", "marked", "Marked"},
      {"no GetPluginInfo", "notaplugin", "NotAPlugin"},
      {"not a library", "", "Broken"},
      {"an ID the package does not list", "alpha", "Other"},
  };
  for (const RefusalCase& c : cases) {
    // Boxes, packages and the plugins folder are reset on each pass, so one case's library or box
    // cannot leak into the next.
    boxes.clear();
    database->Packages.Clear();
    std::filesystem::remove_all(packageHost_ + "/plugins");
    TxoPackage& package = Project(std::string("<xo2project><packages><package filename='setup'>"
                                              "<plugins><plugin id='") +
                                  c.entry + "'/></plugins></package></packages></xo2project>");
    // An empty fixture name selects the case of a plain text file placed under a library's name.
    if (*c.fixture != '\0') {
      Install(c.fixture, 0, "plugin.dll");
    } else {
      MakeFile(packageHost_ + "/plugins/0/plugin.dll", "not a library");
    }
    // Every kind of refusal makes loading fail with the same error box naming the entry's ID.
    EXPECT_FALSE(Host().LoadPlugins(package)) << c.name;
    EXPECT_THAT(IDs(), IsEmpty()) << c.name;
    EXPECT_THAT(boxes, ElementsAre("Error/Cannot load \"" + std::string(c.entry) + "\" plug-in."))
        << c.name;
  }
  // A refused library received no event, not even the startup record, so the log stays empty.
  EXPECT_THAT(Log(), IsEmpty()) << "no refused library got an event";
}

TEST_F(PlugImplTest, ADebugDllIsLoadedFromWhereItIs) {
  // The debugdll attribute names a library path outside the package. No Install is called, and the
  // host loads the file from that path.
  TxoPackage& package = Project("<xo2project><packages><package filename='setup'><plugins>"
                                "<plugin id='Alpha' debugdll='" +
                                FixturePath("alpha") +
                                "'/></plugins></package></packages></xo2project>");
  ASSERT_TRUE(Host().LoadPlugins(package));
  EXPECT_EQ(Host().Plugins()[0]->FileName, FixturePath("alpha"));
}

TEST_F(PlugImplTest, APackageWithoutPluginsLoadsNothing) {
  TxoPackage& package = Project("<xo2project><packages><package filename='setup'/></packages>"
                                "</xo2project>");
  // A package without plug-in entries counts as a successful load.
  EXPECT_TRUE(Host().LoadPlugins(package));
  EXPECT_THAT(IDs(), IsEmpty());
}

class LoadedPlugins : public PlugImplTest {
 protected:
  void SetUp() override {
    PlugImplTest::SetUp();
    TxoPackage& package = Project(
        "<xo2project><packages><package filename='setup'><plugins>"
        "<plugin id='Alpha'/><plugin id='Answer5'/><plugin id='Beta'/>"
        "</plugins></package></packages></xo2project>");
    // The three plug-ins get numbers 1 (Alpha), 2 (Answer5) and 3 (Beta). Answer5 answers TEST_ASK
    // with 5, while Alpha and Beta answer 0, as the broadcast tests show.
    Install("alpha", 0);
    Install("answer5", 1);
    Install("beta", 2);
    ASSERT_TRUE(Host().LoadPlugins(package));
    // The load events are removed from the log, so each test sees only its own messages.
    std::filesystem::remove(logHost_);
  }
};

TEST_F(LoadedPlugins, ABroadcastUntilAnsweredStopsAtTheFirstNonZeroAnswer) {
  // Alpha answers 0, so the broadcast goes on to Answer5. Answer5's answer of 5 stops it before
  // Beta.
  EXPECT_EQ(Ask(false), 5);
  EXPECT_THAT(Log(), ElementsAre("Alpha TEST_ASK 1 2 main", "Answer5 TEST_ASK 1 2 main"));
}

TEST_F(LoadedPlugins, ABroadcastToAllReachesEveryPluginAndGivesTheLastAnswer) {
  // With toAll set, every plug-in is called and the result is the last plug-in's answer: Beta's 0,
  // even though Answer5 said 5.
  EXPECT_EQ(Ask(true), 0);
  EXPECT_THAT(Log(), ElementsAre("Alpha TEST_ASK 1 2 main", "Answer5 TEST_ASK 1 2 main",
                                 "Beta TEST_ASK 1 2 main"));
}

TEST_F(LoadedPlugins, TheExcludedPluginHearsNothing) {
  // Number 2 is Answer5. Without it no plug-in answers non-zero, so the result is 0 after all the
  // others were asked.
  EXPECT_EQ(Ask(false, 2), 0);
  EXPECT_THAT(Log(), ElementsAre("Alpha TEST_ASK 1 2 main", "Beta TEST_ASK 1 2 main"));
}

TEST_F(LoadedPlugins, AMessageWithoutANameReachesNobody) {
  // 5000 was never registered, so neither a broadcast nor a direct send calls any handler, and
  // both answer 0.
  EXPECT_EQ(Host().Broadcast(0, 5000, true, 1, 2), 0);
  EXPECT_EQ(Host().SendToPlugin(*Host().Plugins()[1], 5000, 1, 2), 0);
  EXPECT_THAT(Log(), IsEmpty());
}

TEST_F(LoadedPlugins, BroadcastByNameRegistersTheName) {
  // The name is new here, so BroadcastByName registers it in the spelling given.
  EXPECT_EQ(Host().BroadcastByName("test_ask", 3, 4, false), 5);
  EXPECT_EQ(Host().RegisterMessageName("TEST_ASK"), Host().RegisterMessageName("test_ask"));
  // The stored spelling is the first one registered, here the lower-case one.
  EXPECT_EQ(Host().MessageName(Host().RegisterMessageName("TEST_ASK")), "test_ask");
}

TEST_F(LoadedPlugins, UnloadAllGoesLastLoadedFirst) {
  Host().UnloadAll();
  EXPECT_THAT(IDs(), IsEmpty());
  // Unloading runs in reverse load order: Beta (3), Answer5 (2), then Alpha (1).
  EXPECT_THAT(Log(), ElementsAre("Beta EV_UNLOAD 0 0", "Answer5 EV_UNLOAD 0 0",
                                 "Alpha EV_UNLOAD 0 0"));
}

// A plug-in's own message goes to the others, never back to its sender.
TEST_F(LoadedPlugins, ARelayedMessageSkipsItsSender) {
  const uint32_t relay = Host().RegisterMessageName("TEST_RELAY");
  // Alpha relays TEST_ASK with 7 and 8, stopping at the first answer and skipping itself. Answer5
  // answers 5, which Alpha returns as its own answer.
  EXPECT_EQ(Host().SendToPlugin(*Host().Plugins()[0], relay, 0, 0), 5);
  EXPECT_THAT(Log(), ElementsAre("Answer5 TEST_ASK 7 8 main", "Alpha relayed 5"));
  std::filesystem::remove(logHost_);
  // A first parameter of 1 makes Answer5 relay to all. Alpha and Beta are asked, and the last
  // answer, Beta's 0, comes back.
  EXPECT_EQ(Host().SendToPlugin(*Host().Plugins()[1], relay, 1, 0), 0) << "to all: Beta's 0";
  EXPECT_THAT(Log(), ElementsAre("Alpha TEST_ASK 7 8 main", "Beta TEST_ASK 7 8 main",
                                 "Answer5 relayed 0"));
}

// The lower subsystems reach the plug-ins through the process's plug-in events.
TEST_F(LoadedPlugins, TheHostServesThePluginEventsWhileItLives) {
  // CurrentPluginEvents reaches the same host, so the TEST_ASK broadcast from it still stops at
  // Answer5's 5.
  EXPECT_EQ(CurrentPluginEvents().BroadcastByName("TEST_ASK", 1, 2, false), 5);
}

// The installation's worker broadcasts; the handlers run on the main thread with the worker's
// values, and the worker gets their answer.
TEST_F(LoadedPlugins, ABroadcastFromTheWorkerArrivesOnTheMainThread) {
  // The main window hands broadcast requests from other threads to the host, which runs them on
  // the main thread.
  const ui::EngineHooks hooks{.broadcast = [this](const BroadcastRequest& request) {
    return Host().BroadcastRequested(request);
  }};
  // The worker's broadcasts are posted to this window, so it must exist before the worker starts.
  gRun.context.MainWindow = ui::CreateMainWindow(hooks);
  ASSERT_NE(gRun.context.MainWindow, 0u);
  const uint32_t ask = Host().RegisterMessageName("TEST_ASK");
  intptr_t untilAnswered = -1;
  intptr_t toAll = -1;
  auto worker = host::WorkerThread::Start([&]() -> uint32_t {
    untilAnswered = Host().Broadcast(0, ask, false, 40, 2);
    // Both the host's Broadcast and the process-wide plug-in events are routed to the main thread.
    // The log marks both sets of handlers "main".
    toAll = CurrentPluginEvents().Broadcast(ask, 41, 3, true);
    return 0;
  });
  // The worker waits for the main thread to run the handlers. A plain wait without pumping the
  // window's messages would never let them run.
  worker->WaitPumping(ui::PumpMessages);
  // The window and its class are removed so that a later test can create the main window again.
  host::DestroyWindow(gRun.context.MainWindow);
  host::UnregisterWindowClass(ui::kMainWindowClass);
  EXPECT_EQ(untilAnswered, 5);
  EXPECT_EQ(toAll, 0);
  EXPECT_THAT(Log(), ElementsAre("Alpha TEST_ASK 40 2 main", "Answer5 TEST_ASK 40 2 main",
                                 "Alpha TEST_ASK 41 3 main", "Answer5 TEST_ASK 41 3 main",
                                 "Beta TEST_ASK 41 3 main"));
}

// An error inside a service cannot unwind through the plug-in: the service answers 0, and the
// error is raised once the handler is back in the engine.
TEST_F(LoadedPlugins, AnExpressionErrorInAServiceIsRaisedAfterTheHandlerReturns) {
  // ")" is not a valid expression. TEST_EVAL hands its first parameter as expression text to an
  // evaluation service.
  const char* broken = ")";
  EXPECT_THROW(Host().BroadcastByName("TEST_EVAL", reinterpret_cast<intptr_t>(broken), 0, false),
               TrkEvaluatorError);
  // The service answered 0 and Alpha logged that answer. The error then stopped the broadcast
  // before Answer5.
  EXPECT_THAT(Log(), ElementsAre("Alpha evaluated 0"))
      << "the handler went on, and no later plug-in was called";
  const char* fine = "1 = 1";
  // "1 = 1" evaluates without error. Alpha answers 1, which stops the broadcast.
  EXPECT_EQ(Host().BroadcastByName("TEST_EVAL", reinterpret_cast<intptr_t>(fine), 0, false), 1);
}

// The same error in a broadcast the worker asked for goes back to the worker, which raises it; the
// main thread goes on pumping, and nobody waits for an answer that never comes.
TEST_F(LoadedPlugins, AServiceErrorInAWorkersBroadcastIsRaisedOnTheWorker) {
  const ui::EngineHooks hooks{.broadcast = [this](const BroadcastRequest& request) {
    return Host().BroadcastRequested(request);
  }};
  gRun.context.MainWindow = ui::CreateMainWindow(hooks);
  ASSERT_NE(gRun.context.MainWindow, 0u);
  const char* broken = ")";
  intptr_t after = -1;
  auto worker = host::WorkerThread::Start([&]() -> uint32_t {
    try {
      // The handlers run on the main thread, but the error is thrown here on the worker.
      Host().BroadcastByName("TEST_EVAL", reinterpret_cast<intptr_t>(broken), 0, false);
    } catch (const TrkEvaluatorError&) {
      // A second broadcast after the error still gets Answer5's 5, which shows the main thread is
      // still serving requests.
      after = CurrentPluginEvents().BroadcastByName("TEST_ASK", 1, 2, false);
      return 1;
    }
    return 0;
  });
  worker->WaitPumping(ui::PumpMessages);
  host::DestroyWindow(gRun.context.MainWindow);
  host::UnregisterWindowClass(ui::kMainWindowClass);
  EXPECT_EQ(worker->ExitCode(), 1u) << "raised on the worker";
  EXPECT_EQ(after, 5) << "the main thread still answers";
}

}  // namespace
}  // namespace tessaly::test

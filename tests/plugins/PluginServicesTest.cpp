/*
 * Tests the commands a plug-in can send to the engine, through RunPluginCommand and through a test
 * plug-in that calls every service. The fixture project has variables, a nested feature tree with
 * one hidden feature, two install types, and two plug-in entries. The first entry, Services, has
 * configuration groups and a custom config. The second, Functions, registers expression functions.
 * Text and record answers use two calls: first a size query with address 0, then the filled
 * buffer. Other tests cover unknown senders, passwords, configuration from an ini file, plug-in
 * functions, suspending the installation worker, and the engine's memory blocks.
 */
#include "plugins/PluginServices.h"

#include <cstddef>
#include <cstring>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "database/Variables.h"
#include "database/XMLTag.h"
#include "expr/ExprEval.h"
#include "install/UninstallLog.h"
#include "packages/Encryption.h"
#include "platform/Path.h"
#include "platform/WindowsConstants.h"
#include "platform/WorkerThread.h"
#include "support/InstallWorker.h"
#include "support/RegIni.h"
#include "support/RunState.h"
#include "tests/plugins/PluginFixture.h"

namespace tessaly::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

constexpr const char* kProject =
    "<xo2project>"
    "<variables><var name='AppName' value='Demo'/><var name='Color' value='abc'/></variables>"
    "<features>"
    "<feature id='A' name='Alpha %AppName%' description='First' required='1'><features>"
    "<feature id='B' name='B'/><feature id='C' name='C'/></features></feature>"
    "<feature id='Hidden' condition='0'/>"
    "<feature id='D' name='D'/>"
    "</features>"
    "<installtypes>"
    "<installtype id='Full' name='Full %AppName%' description='All' default='1'>"
    "<features><feature id='A'/><feature id='D'/></features></installtype>"
    "<installtype id='Custom' name='Custom' custom='1'/>"
    "</installtypes>"
    "<packages><package filename='setup'><plugins>"
    "<plugin id='Services'><config><paramgroup name='Page'><param name='Title' value='Welcome'/>"
    "<param name='Width' value='400'/></paramgroup><paramgroup name='Other'/></config>"
    "<customconfig Mode='x'/></plugin>"
    "<plugin id='Functions'/>"
    "</plugins></package></packages>"
    "</xo2project>";

class PluginServicesTest : public PluginFixture {
 protected:
  // The uninstall log, which one test points into the temporary folder, is reset before the base
  // fixture removes that folder.
  void TearDown() override {
    uninstallLog.Reset();
    PluginFixture::TearDown();
  }
  void SetUp() override {
    PluginFixture::SetUp();
    package_ = &Project(kProject);
    // The digest of "secret" gives the password commands something to check against.
    SetVar(database.get(), "PswCheckHash", PasswordCheckHash("secret"));
    ASSERT_TRUE(database->SelectInstallType("Full"));
    // These entries are the data for the language records. ENU is listed first, so its record's
    // next code is DEU.
    gRun.language.LanguageList = {"ENU=English (USA)", "DEU=German"};
    // Services in folder 0 becomes plug-in 1, and Functions in folder 1 becomes plug-in 2.
    Install("services", 0);
    Install("functions", 1);
    ASSERT_TRUE(Host().LoadPlugins(*package_));
    // The load events are dropped, so the log holds only what the test itself causes.
    std::filesystem::remove(logHost_);
  }

  // The sender defaults to plug-in 1, Services, so commands about "its own" configuration read
  // that entry.
  intptr_t Command(uint32_t command, intptr_t param1, intptr_t param2, uint32_t sender = 1) {
    return RunPluginCommand(Host(), sender, command, param1, param2, 0);
  }
  static intptr_t Text(const char* text) { return reinterpret_cast<intptr_t>(text); }

  TxoPackage* package_ = nullptr;
};

// Returns the expected record size as text: header bytes plus the bytes of its texts, each text
// including its zero.
std::string Sized(size_t header, size_t texts) { return std::to_string(header + texts); }

TEST_F(PluginServicesTest, APluginCallingEveryServiceSeesTheInstallation) {
  uninstallLog.SetPath(host::WindowsPathFromHost(temp_.path() + "/uninstall.log"));
  uninstallLog.EnableUninstallLog();
  // On TEST_SERVICES the Services plug-in calls each command in turn and logs each answer, one
  // line per command.
  Host().BroadcastByName("TEST_SERVICES", 0, 0, true);
  const size_t language = sizeof(TessalyLanguageRecord);
  const size_t feature = sizeof(TessalyFeatureRecord);
  const size_t type = sizeof(TessalyInstallTypeRecord);
  // The custom config is compared against the project's own XML. Its size adds 1 for the zero, and
  // the carriage returns and line feeds are turned into '|' to match the plug-in's single-line
  // log.
  const std::string customConfig = package_->Plugins.Items(0).CustomConfig->AsXML();
  std::string flatConfig = customConfig;
  std::replace(flatConfig.begin(), flatConfig.end(), '\r', '|');
  std::replace(flatConfig.begin(), flatConfig.end(), '\n', '|');
  // Sizes traced for a few lines: "Demo!" plus its zero is 6. ENU's texts are "ENU" (4), "English
  // (USA)" (14) and next code "DEU" (4). Feature A has 2 + "Alpha Demo" 11 + "First" 6 + next "B"
  // 2 and no parent. "Page\r\nOther" is 12 bytes. C's next is D because the feature with condition
  // 0 is skipped.
  const std::vector<std::string> expected{
      "RegisterMessage dynamic same",
      "CM_PARSETEXT size=6 text=Demo!",
      "CM_PARSETEXT empty size=0 filled=0 buffer=x",
      "language size=" + Sized(language, 4 + 14 + 4) + " ENU=English (USA) next=DEU",
      "language size=" + Sized(language, 4 + 7) + " DEU=German next=-",
      std::string("CM_GETLANGUAGE unknown size=0 filled=0 buffer=x"),
      std::string("CM_SETLANGUAGE 0"),
      std::string("CM_GETVARIABLE size=4 text=abc"),
      std::string("CM_GETVARIABLE unknown size=0 filled=0 buffer=x"),
      std::string("CM_SETVARIABLE 0"),
      "feature size=" + Sized(feature, 2 + 11 + 6 + 2) +
          " id=A name=Alpha Demo description=First required=-1 parent=- next=B",
      "feature size=" + Sized(feature, 2 + 2 + 1 + 2 + 2) +
          " id=B name=B description= required=0 parent=A next=C",
      "feature size=" + Sized(feature, 2 + 2 + 1 + 2 + 2) +
          " id=C name=C description= required=0 parent=A next=D",
      "feature size=" + Sized(feature, 2 + 2 + 1) +
          " id=D name=D description= required=0 parent=- next=-",
      std::string("CM_GETFEATURE disabled size=0 filled=0 buffer=x"),
      std::string("CM_GETFEATURESTATE 1"),
      std::string("CM_SETFEATURESTATE 0 -1"),
      std::string("CM_GETFEATURESTATE after 2"),
      "installtype size=" + Sized(type, 5 + 10 + 4 + 7) +
          " id=Full name=Full Demo description=All custom=0 next=Custom",
      "installtype size=" + Sized(type, 7 + 7 + 1) +
          " id=Custom name=Custom description= custom=-1 next=-",
      std::string("CM_SETINSTALLTYPE 0 -1"),
      std::string("CM_SETPASSWORD 1 0"),
      std::string("CM_ISPASSWORDVALID 0"),
      std::string("CM_GETPCPARAM size=8 text=Welcome"),
      std::string("CM_GETPCPARAM missing size=9 text=fallback"),
      std::string("CM_GETPCGROUPNAMES size=12 text=Page||Other"),
      std::string("CM_GETPCPARAMNAMES size=13 text=Title||Width"),
      "CM_GETPCCUSTOMCONFIG size=" + std::to_string(customConfig.size() + 1) +
          " text=" + flatConfig,
      std::string("CM_CALCEXPRESSION 3"),
      std::string("CM_FREEMEM 0"),
      std::string("CM_CALCBOOLEXPRESSION 1 0"),
      std::string("CM_ALLOCMEM block zero-filled"),
      std::string("CM_ADDLOGRECORD 0"),
      std::string("CM_GETINSTALLICON one handle"),
      std::string("CM_SUSPENDINSTALL 0 CM_RESUMEINSTALL 0"),
      std::string("CM_ABORTINSTALL 0"),
  };
  EXPECT_THAT(Log(), ElementsAreArray(expected));
  // These checks confirm that the service calls changed the installation: the language, an
  // uninstall-log ini entry, a variable on the plug-in's package, the password, the abort flag,
  // and every allocated block freed again.
  EXPECT_EQ(GetVar(database.get(), "LangID", ""), "DEU");
  EXPECT_EQ(IniReadString(uninstallLog.Path(), "Plugin", "Key", "missing"), "Value");
  EXPECT_EQ(GetVar(package_, "SetByPlugin", ""), "yes");
  EXPECT_EQ(database->Password, "secret");
  EXPECT_TRUE(gRun.flags.AbortRequested);
  EXPECT_EQ(Host().Memory().BlockCount(), 0u) << "every block went back";
}

// Commands about the sender answer 0 for a number that belongs to no loaded plug-in.
// A plug-in reads the records by one rule: the fields in their order, each right after the one
// before, addresses as wide as the build's pointers, other fields as they are.
TEST_F(PluginServicesTest, RecordsHoldTheirFieldsInOrderWithoutPadding) {
  // The width of an address is 8 or 4 bytes depending on the build, so every offset below is
  // written in terms of it.
  constexpr size_t kAddress = sizeof(void*);
  const auto fetch = [this](uint32_t command, const char* id) {
    // The first call asks for the size and the second fills a buffer of exactly that size.
    // Fetching returns the raw record plus its texts.
    std::string buffer(static_cast<size_t>(Command(command, Text(id), 0)), '\0');
    EXPECT_EQ(Command(command, Text(id), reinterpret_cast<intptr_t>(buffer.data())), 0);
    return buffer;
  };
  const auto text = [](const std::string& record, size_t offset) {
    const char* address = nullptr;
    // Fields are read with memcpy because, without padding, an address can sit at an unaligned
    // offset, such as 3 * 8 + 4 = 28 in a 64-bit build.
    std::memcpy(&address, record.data() + offset, sizeof address);
    return address == nullptr ? std::string("-") : std::string(address);
  };
  const auto number = [](const std::string& record, size_t offset) {
    int32_t value = 0;
    std::memcpy(&value, record.data() + offset, sizeof value);
    return value;
  };

  const std::string language = fetch(CM_GETLANGUAGE, "DEU");
  EXPECT_EQ(sizeof(TessalyLanguageRecord), 3 * kAddress);
  EXPECT_EQ(text(language, 0) + " " + text(language, kAddress) + " " + text(language, 2 * kAddress),
            "DEU German -");

  const std::string feature = fetch(CM_GETFEATURE, "B");
  EXPECT_EQ(sizeof(TessalyFeatureRecord), 5 * kAddress + 4);
  // B's description is empty, so the third text is an empty string rather than "-".
  EXPECT_EQ(text(feature, 0) + " " + text(feature, kAddress) + " " + text(feature, 2 * kAddress), "B B ");
  // The 4-byte number (required) follows the three text addresses, and the parent and next
  // addresses follow it.
  EXPECT_EQ(number(feature, 3 * kAddress), TESSALY_RECORD_FALSE);
  EXPECT_EQ(text(feature, 3 * kAddress + 4), "A") << "parent";
  EXPECT_EQ(text(feature, 4 * kAddress + 4), "C") << "next";
  // The texts follow in field order: id "B", name "B", empty description, parent "A" and next "C".
  // Together they take 9 bytes.
  EXPECT_EQ(feature.substr(5 * kAddress + 4), std::string("B\0B\0\0A\0C\0", 9));

  const std::string type = fetch(CM_GETINSTALLTYPE, "Full");
  EXPECT_EQ(sizeof(TessalyInstallTypeRecord), 4 * kAddress + 4);
  EXPECT_EQ(text(type, 0) + " " + text(type, kAddress) + " " + text(type, 2 * kAddress),
            "Full Full Demo All");
  EXPECT_EQ(number(type, 3 * kAddress), TESSALY_RECORD_FALSE);
  EXPECT_EQ(text(type, 3 * kAddress + 4), "Custom") << "next";

  EXPECT_EQ(sizeof(TessalyParamRequest), 3 * kAddress);
  EXPECT_EQ(sizeof(TessalyCalcRecord), 4 + 2 * kAddress);
  EXPECT_EQ(offsetof(TessalyCalcRecord, name), 4u);
  // The remaining sizes and offsets pin down the layout of the other plug-in records in the same
  // terms of address width.
  EXPECT_EQ(sizeof(TessalyPluginInfo), 5158 + kAddress);
  EXPECT_EQ(sizeof(TessalyStartupInfo), 273 + 3 * kAddress);
  EXPECT_EQ(sizeof(TessalyFileItem), kAddress + 16);
  EXPECT_EQ(sizeof(TessalyRegistryItem), 3 * kAddress + 8);
  EXPECT_EQ(sizeof(TessalyIniItem), 4 * kAddress + 4);
  EXPECT_EQ(offsetof(TessalyShortcutItem, iconFile), 4 * kAddress + 4);
  EXPECT_EQ(sizeof(TessalyShortcutItem), 6 * kAddress + 16);
  EXPECT_EQ(offsetof(TessalyProgramRunItem, message), 3 * kAddress + 4);
  EXPECT_EQ(sizeof(TessalyProgramRunItem), 4 * kAddress + 8);
}

TEST_F(PluginServicesTest, AnUnknownSenderGetsNothingOfItsOwn) {
  // A valid request, so that only the unknown sender can explain a 0 answer.
  const TessalyParamRequest request{"Page", "Title", "fallback"};
  struct Case {
    const char* name;
    uint32_t command;
    intptr_t param1;
  };
  const Case cases[] = {
      {"CM_GETVARIABLE", CM_GETVARIABLE, Text("Color")},
      {"CM_GETPCPARAM", CM_GETPCPARAM, reinterpret_cast<intptr_t>(&request)},
      {"CM_GETPCPARAMNAMES", CM_GETPCPARAMNAMES, Text("Page")},
      {"CM_REGISTERFUNCTION", CM_REGISTERFUNCTION, Text("Unknown")},
      {"a message of its own", Host().RegisterMessageName("TEST_ASK"), 0},
  };
  // Sender 99 is no loaded plug-in, so every command that reads the sender's own data answers 0.
  for (const Case& c : cases) EXPECT_EQ(Command(c.command, c.param1, 0, 99), 0) << c.name;
  EXPECT_EQ(Command(CM_GETPCGROUPNAMES, 0, 0, 99), 0);
  // An unknown sender's variable write is dropped.
  Command(CM_SETVARIABLE, Text("Stray"), Text("1"), 99);
  EXPECT_EQ(GetVar(database.get(), "Stray", "none"), "none");
  // "%AppName%" becomes "Demo", which needs 5 bytes with its zero. Parsing does not depend on who
  // sends the request.
  EXPECT_EQ(Command(CM_PARSETEXT, Text("%AppName%"), 0, 99), 5)
      << "text is parsed with the main database for anyone";
}

TEST_F(PluginServicesTest, AWrongPasswordLeavesTheStoredOneAsItWas) {
  database->Password = "secret";
  // A wrong password answers 1 and does not replace the stored one.
  EXPECT_EQ(Command(CM_SETPASSWORD, Text("guess"), 0), 1);
  EXPECT_EQ(database->Password, "secret");
  // The check answers 0 when the stored password matches the digest, and 1 when it does not.
  EXPECT_EQ(Command(CM_ISPASSWORDVALID, 0, 0), 0);
  database->Password = "other";
  EXPECT_EQ(Command(CM_ISPASSWORDVALID, 0, 0), 1);
  SetVar(database.get(), "PswCheckHash", "");
  // With an empty digest, the check answers 0 whatever the password is.
  EXPECT_EQ(Command(CM_ISPASSWORDVALID, 0, 0), 0) << "without a digest any password passes";
}

TEST_F(PluginServicesTest, TheConfigurationComesFromTheIniFileWhenTheProjectNamesOne) {
  // The plug-ins are unloaded so that reloading picks up the new config file name.
  Host().UnloadAll();
  package_->Plugins.Items(0).ConfigFile = "services.ini";
  MakeFile(packageHost_ + "/plugins/0/services.ini",
           "[Page]\r\nTitle=From the file\r\nHeight=300\r\n[Extra]\r\n");
  ASSERT_TRUE(Host().LoadPlugins(*package_));
  const TessalyParamRequest title{"Page", "Title", "fallback"};
  const TessalyParamRequest width{"Page", "Width", "fallback"};
  char buffer[64] = {};
  // "From the file" is 13 characters, plus its zero gives 14.
  EXPECT_EQ(Command(CM_GETPCPARAM, reinterpret_cast<intptr_t>(&title), 0), 14);
  EXPECT_EQ(Command(CM_GETPCPARAM, reinterpret_cast<intptr_t>(&title), Text(buffer)), 0);
  EXPECT_STREQ(buffer, "From the file");
  EXPECT_EQ(Command(CM_GETPCPARAM, reinterpret_cast<intptr_t>(&width), Text(buffer)), 0);
  // Width exists only in the project's groups, which are not consulted once a file is named, so
  // the fallback is returned.
  EXPECT_STREQ(buffer, "fallback") << "the entry's own groups are not read";
  EXPECT_EQ(Command(CM_GETPCGROUPNAMES, Text(buffer), 0), 0);
  // The group list includes "Extra" although that section is empty. Names are separated by CR LF.
  EXPECT_STREQ(buffer, "Page\r\nExtra");
  EXPECT_EQ(Command(CM_GETPCPARAMNAMES, Text("Page"), Text(buffer)), 0);
  EXPECT_STREQ(buffer, "Title\r\nHeight");
}

TEST_F(PluginServicesTest, APluginFunctionIsComputedByItsPluginUntilItUnloads) {
  // The evaluator calls into the Functions plug-in for Twice. The plug-in's result block is given
  // back, which the block count confirms.
  EXPECT_EQ(Evaluator().EvalExpression("Twice('ab') & '.'"), "abab.");
  EXPECT_THAT(LogOf("Functions"), ElementsAre("called Twice(ab)"));
  EXPECT_EQ(Host().Memory().BlockCount(), 0u) << "the result went back";
  Host().UnloadAll();
  // After unloading, the function is gone and the expression no longer evaluates.
  EXPECT_THROW(Evaluator().EvalExpression("Twice('ab')"), TrkEvaluatorError);
}

TEST_F(PluginServicesTest, AFunctionNameRegistersOnce) {
  // The plug-in registered "Twice" at its load, then "twice" in vain.
  Host().UnloadAll();
  std::filesystem::remove(logHost_);
  ASSERT_TRUE(Host().LoadPlugins(*package_));
  // Reloading logs a single registration line for Functions.
  EXPECT_THAT(LogOf("Functions"), ElementsAre("registered id 0"));
  // A name already registered, in any letter case, answers 0, here even for plug-in 1.
  EXPECT_EQ(Command(CM_REGISTERFUNCTION, Text("TWICE"), 1, 2), 0);
  // A new name answers with a non-zero function id.
  EXPECT_GT(Command(CM_REGISTERFUNCTION, Text("Thrice"), 1, 2), 0);
}

TEST_F(PluginServicesTest, SuspendAndResumeActOnTheInstallationWorkerOnceItExists) {
  // Before any installation worker exists, the command answers 0 and does nothing.
  EXPECT_EQ(Command(CM_SUSPENDINSTALL, 0, 0), 0) << "nothing to suspend yet";
  std::atomic<bool> finish{false};
  auto worker = host::WorkerThread::Start([&]() -> uint32_t {
    while (!finish) host::WorkerThread::SafePoint();
    return 0;
  });
  {
    // The worker counts as the installation worker only for the lifetime of this object.
    ScopedInstallWorker installing(worker.get());
    EXPECT_EQ(Command(CM_SUSPENDINSTALL, 0, 0), 0);
    // Suspending and resuming move the worker's suspend count from 1 back to 0.
    EXPECT_EQ(worker->SuspendCount(), 1u);
    EXPECT_EQ(Command(CM_RESUMEINSTALL, 0, 0), 0);
    EXPECT_EQ(worker->SuspendCount(), 0u);
  }
  finish = true;
  EXPECT_TRUE(worker->Wait(host::INFINITE));
  // After the scoped object is gone, the command does nothing again.
  EXPECT_EQ(Command(CM_RESUMEINSTALL, 0, 0), 0) << "nothing to resume after it";
}

TEST_F(PluginServicesTest, FreeingAnAddressTheEngineNeverGaveIsIgnored) {
  const intptr_t block = Command(CM_ALLOCMEM, 8, 0);
  ASSERT_NE(block, 0);
  int local = 0;
  // A stack address was never handed out, so freeing it leaves the engine's block count unchanged.
  EXPECT_EQ(Command(CM_FREEMEM, reinterpret_cast<intptr_t>(&local), 0), 0);
  EXPECT_EQ(Host().Memory().BlockCount(), 1u);
  EXPECT_EQ(Command(CM_FREEMEM, block, 0), 0);
  EXPECT_EQ(Command(CM_FREEMEM, block, 0), 0) << "a second free changes nothing";
  EXPECT_EQ(Host().Memory().BlockCount(), 0u);
  // An allocation request of -1 bytes is refused with 0.
  EXPECT_EQ(Command(CM_ALLOCMEM, -1, 0), 0);
}

}  // namespace
}  // namespace tessaly::test

/*
 * Drives the shortcut step against a project built from one XML snippet and checks its results
 * from several sides. ShortcutsTest loads the project, runs ApplyShortcuts on the first package's
 * first component and fills a shared action list. The test then reads the .lnk bytes, the item
 * events that RecordingEvents caught, the actions recorded for rollback, the uninstall log and the
 * message boxes. RecordingEvents stands in for the plug-ins, so a test can make them answer a
 * before-event. Each test then rolls the actions back to prove the machine returns to its earlier
 * state.
 */
#include "install/Shortcuts.h"

#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "install/Actions.h"
#include "install/UninstallLog.h"
#include "platform/FileSystem.h"
#include "support/IniFile.h"
#include "support/PluginEvents.h"
#include "support/RegIni.h"
#include "tessaly/plugin.h"
#include "tests/database/DatabaseFixture.h"
#include "tests/testing/FreshRunState.h"
#include "tests/testing/ScopedEnv.h"

namespace tessaly {
namespace {

// The file that the shortcut name '%Start%\Demo Suite\Demo' becomes once Start expands to C:\Start
// and the .lnk suffix is added.
constexpr char kLink[] = "C:\\Start\\Demo Suite\\Demo.lnk";

// Reads the record's text field as a NUL-terminated C string.
std::string Text(tessaly_address_t address) { return reinterpret_cast<const char*>(address); }

// The shortcut item events as the plug-ins see them: "before|after name", and the last record.
class RecordingEvents final : public PluginEvents {
 public:
  // Only the before and after item events are recorded; any other event is answered with 0 and
  // left out of seen.
  intptr_t Broadcast(uint32_t event, intptr_t param1, intptr_t param2, bool toAll) override {
    if (event != EV_BEFOREPROCESSITEM && event != EV_AFTERPROCESSITEM) return 0;
    const auto& record = *reinterpret_cast<const TessalyShortcutItem*>(param2);
    const bool before = event == EV_BEFOREPROCESSITEM;
    // The item kind travels in the upper 16 bits of param1, so a shortcut event must carry
    // TESSALY_ITEM_SHORTCUTS shifted left by 16.
    EXPECT_EQ(param1, intptr_t{TESSALY_ITEM_SHORTCUTS} << 16);
    // A before-event goes out with toAll false and an after-event with toAll true; the test fails
    // if that pairing changes.
    EXPECT_EQ(toAll, !before);
    seen.push_back(std::string(before ? "before " : "after ") + Text(record.name));
    last = record;
    lastTexts = Text(record.cmdLine) + "|" + Text(record.arguments) + "|" + Text(record.workDir) +
                "|" + Text(record.iconFile) + "|" + Text(record.description);
    // Only a before-event returns the configured answer. In ExistingLinks an answer of 1 leaves
    // one event and no actions, so a nonzero answer keeps the engine from writing the link.
    return before ? answer : 0;
  }
  intptr_t BroadcastByName(std::string_view, intptr_t, intptr_t, bool) override { return 0; }

  std::vector<std::string> seen;
  TessalyShortcutItem last{};
  std::string lastTexts;
  intptr_t answer = 0;
};

// Reads width bytes at offset as a little-endian number, and bytes past the end count as zero. For
// example, bytes 0x41 0x06 at offset 64 with width 2 give 0x0641.
uint32_t Word(const std::string& bytes, size_t offset, size_t width) {
  uint32_t value = 0;
  for (size_t i = 0; i < width && offset + i < bytes.size(); ++i) {
    value |= uint32_t{static_cast<uint8_t>(bytes[offset + i])} << (8 * i);
  }
  return value;
}

class ShortcutsTest : public test::DatabaseFixture {
 protected:
  // Message boxes go to the JSON-lines file named by TESSALY_MSGBOX_LOG, and their text on stderr
  // is captured so it does not clutter the output. INI unquoting is switched off here and restored
  // in TearDown.
  void SetUp() override {
    test::DatabaseFixture::SetUp();
    SetPluginEvents(&events_);
    boxLog_ = temp_.path() + "/boxes.jsonl";
    boxLogEnv_.emplace("TESSALY_MSGBOX_LOG", boxLog_);
    testing::internal::CaptureStderr();  // the boxes' text
    savedUnquote_ = TrkIniFile::DefaultUnquote();
    TrkIniFile::SetDefaultUnquote(false);
    database->TempBackupPath = "C:\\windows\\temp\\backups\\";
    actions_->Database = database.get();
    // Gives the shortcuts a real target and a Start folder, so only the 'Demo Suite' subfolder has
    // to be created.
    MakeFile(OnC("Apps/demo.exe"), "MZ demo");
    MakeFolder(OnC("Start"));
  }
  void TearDown() override {
    // Ends the capture begun in SetUp; gtest needs each CaptureStderr to be paired with a Get
    // call.
    testing::internal::GetCapturedStderr();
    SetPluginEvents(nullptr);
    TrkIniFile::SetDefaultUnquote(savedUnquote_);
    test::DatabaseFixture::TearDown();
  }

  // Wraps the shortcut elements in a one-package, one-component project that defines Start as
  // C:\Start.
  void Project(const std::string& shortcuts) {
    Load("<xo2project><variables><var name='Start' value='C:\\Start'/></variables>"
         "<packages><package filename='setup'><components><component id='A'><shortcuts>" +
         shortcuts + "</shortcuts></component></components></package></packages></xo2project>");
  }
  bool Apply() {
    TxoPackage& package = database->Packages.Items(0);
    return ApplyShortcuts(*actions_, package, package.Components.Items(0));
  }
  // "class:key:log" per recorded action.
  std::vector<std::string> Recorded() const {
    std::vector<std::string> lines;
    for (size_t i = 0; i < actions_->Count(); ++i) {
      const TXMLObject& item = actions_->Items(i);
      // The reference cast throws if an item is not a TInstallAction. An item of none of the three
      // classes gets an empty key part.
      const auto& action = dynamic_cast<const TInstallAction&>(item);
      std::string key;
      if (auto* file = dynamic_cast<const TInstallFile*>(&item)) key = "file:" + file->FileName();
      if (auto* folder = dynamic_cast<const TInstallFolder*>(&item)) key = "folder:" + folder->Folder;
      if (auto* link = dynamic_cast<const TInstallShortcut*>(&item)) key = "shortcut:" + link->LinkFile;
      lines.push_back(key + (action.Log ? ":log" : ":nolog"));
    }
    return lines;
  }
  std::vector<std::string> Boxes() const {
    std::ifstream file(boxLog_);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    return lines;
  }

  test::FreshRunState runState_;
  RecordingEvents events_;
  TXMLObjectPtr<TInstallActions> actions_ = TXMLObject::Create<TInstallActions>(nullptr);
  std::string boxLog_;
  std::optional<test::ScopedEnv> boxLogEnv_;
  bool savedUnquote_ = true;
};

// A new link in a folder that does not exist: the folder is created and logged, the link file is
// recorded for rollback but kept out of the uninstall log's file list, and the shortcut is listed.
TEST_F(ShortcutsTest, NewLinkIsWrittenRecordedAndRolledBack) {
  // The hotkey 67137 is 0x10641, and the .lnk file keeps only its low 16 bits, 0x0641.
  Project("<shortcut name='%Start%\\Demo Suite\\Demo' cmdline='C:\\Apps\\demo.exe' arg='-x \"y\"' "
          "workdir='C:\\Apps' showcmd='max' iconfile='C:\\Apps\\demo.exe' icon='2' hotkey='67137' "
          "description='Demo; a=b'/>");
  EXPECT_TRUE(Apply());
  const std::string bytes = ReadHostFile(kLink);
  // 76 bytes is the fixed shell-link header, which holds the icon index, show command and hotkey
  // fields at offsets 56, 60 and 64.
  ASSERT_GT(bytes.size(), 76u);
  EXPECT_EQ(Word(bytes, 56, 4), 2u);       // icon index
  EXPECT_EQ(Word(bytes, 60, 4), 3u);       // SW_SHOWMAXIMIZED
  EXPECT_EQ(Word(bytes, 64, 2), 0x0641u);  // the hotkey's low 16 bits
  EXPECT_EQ(events_.seen, (std::vector<std::string>{"before C:\\Start\\Demo Suite\\Demo",
                                                    "after C:\\Start\\Demo Suite\\Demo"}));
  // The record gives the show mode as 2 for 'max', while the file holds 3, so the two use
  // different codes.
  EXPECT_EQ(events_.last.showMode, 2);
  EXPECT_EQ(events_.last.iconIndex, 2);
  EXPECT_EQ(events_.last.hotkey, 67137);
  EXPECT_EQ(events_.last.action, 0);
  EXPECT_EQ(events_.lastTexts, "C:\\Apps\\demo.exe|-x \"y\"|C:\\Apps|C:\\Apps\\demo.exe|Demo; a=b");
  // The link file is recorded without logging so that rollback can remove it. Only the shortcut
  // entry puts the link into the uninstall log.
  EXPECT_EQ(Recorded(), (std::vector<std::string>{"folder:C:\\Start\\Demo Suite:log",
                                                  "file:C:\\Start\\Demo Suite\\Demo.lnk:nolog",
                                                  "shortcut:C:\\Start\\Demo Suite\\Demo.lnk:log"}));

  TUninstallLog log;
  log.SetPath("C:\\Start\\install.log");
  log.EnableUninstallLog();
  actions_->WriteUninstallLog(log);
  ASSERT_TRUE(IniFlushAll());
  EXPECT_EQ(ReadHostFile("C:\\Start\\install.log"),
            "[CreateDirs]\r\nC:\\Start\\Demo Suite=\r\n\r\n"
            "[Shortcuts]\r\nC:\\Start\\Demo Suite\\Demo.lnk=\r\n\r\n");

  // Rollback removes the new link and then the folder it created.
  actions_->Rollback();
  EXPECT_FALSE(host::FileExists(kLink));
  EXPECT_FALSE(host::DirectoryExists("C:\\Start\\Demo Suite"));
}

// What happens to a link that is already there, by the item's action, flags and the plug-ins'
// answer; rollback always brings the old link back.
TEST_F(ShortcutsTest, ExistingLinks) {
  // One row per existing-link case: the item attributes, the plug-ins' answer, the expected
  // outcome, the number of events seen and the number of actions recorded.
  const struct {
    const char* attributes;
    intptr_t answer;
    bool replaced;
    bool removed;
    size_t events;
    size_t actions;
  } cases[] = {
      {"flags='dont_overwrite'", 0, false, false, 0, 0},
      {"", 1, false, false, 1, 0},
      {"", 0, true, false, 2, 2},
      {"flags='dont_log'", 0, true, false, 2, 2},
      {"action='remove'", 0, false, true, 2, 1},
  };
  // Every case starts again from the same old link and a freshly loaded project.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.attributes);
    database->Packages.Clear();
    events_.seen.clear();
    events_.answer = c.answer;
    MakeFile(Host("C:\\Start") + "/Demo Suite/Demo.lnk", "old link");
    Project(std::string("<shortcut name='%Start%\\Demo Suite\\Demo' cmdline='C:\\Apps\\demo.exe' ") +
            c.attributes + "/>");
    // Apply still succeeds when the link is skipped, taken over by a plug-in or removed.
    EXPECT_TRUE(Apply());
    const std::string now = host::FileExists(kLink) ? ReadHostFile(kLink) : "<none>";
    EXPECT_EQ(now == "<none>", c.removed);
    EXPECT_EQ(now != "old link" && now != "<none>", c.replaced);
    EXPECT_EQ(events_.seen.size(), c.events);
    EXPECT_EQ(actions_->Count(), c.actions);
    actions_->Rollback();
    // Whether the old link was kept, replaced or removed, rollback must leave 'old link' in the
    // file.
    EXPECT_EQ(ReadHostFile(kLink), "old link");
  }
  EXPECT_TRUE(Boxes().empty());
}

// A link that cannot be saved is reported and the step goes on with the next one; a link of the
// user's that stood at its name is still there.
TEST_F(ShortcutsTest, FailedLinkIsReportedAndTheStepGoesOn) {
  // The UNC target makes the Net link impossible to save. The user's own Net.lnk stands at that
  // name first.
  MakeFile(Host("C:\\Start") + "/Net.lnk", "old link");
  Project("<shortcut name='%Start%\\Net' cmdline='\\\\server\\share\\app.exe'/>"
          "<shortcut name='%Start%\\Local' cmdline='C:\\Apps\\demo.exe'/>");
  EXPECT_TRUE(Apply());
  const std::vector<std::string> boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  // The box log is JSON, so the message's quotes and backslashes appear escaped in the line.
  EXPECT_NE(boxes[0].find("\"caption\":\"Error\""), std::string::npos) << boxes[0];
  EXPECT_NE(boxes[0].find("Error creating shortcut \\\"C:\\\\Start\\\\Net.lnk\\\".\""),
            std::string::npos)
      << boxes[0];
  EXPECT_EQ(ReadHostFile(Host("C:\\Start") + "/Net.lnk"), "old link");
  EXPECT_TRUE(host::FileExists("C:\\Start\\Local.lnk"));
  // Net.lnk is recorded only as a file for rollback, with no shortcut entry, while Local gets both
  // entries.
  EXPECT_EQ(Recorded(), (std::vector<std::string>{"file:C:\\Start\\Net.lnk:nolog",
                                                  "file:C:\\Start\\Local.lnk:nolog",
                                                  "shortcut:C:\\Start\\Local.lnk:log"}));
}

}  // namespace
}  // namespace tessaly

#include "install/RegistryStep.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "database/Variables.h"
#include "install/Journal.h"
#include "install/Uninstaller.h"
#include "platform/FileSystem.h"
#include "platform/Machine.h"
#include "platform/Registry.h"
#include "support/RegIni.h"
#include "tessaly/plugin.h"
#include "tests/install/MachineSnapshot.h"
#include "tests/install/StepFixture.h"

namespace tessaly {
namespace {

namespace RegType = host::RegType;

constexpr char kKey[] = "HKLM\\Software\\Tessaly Test";

class RegistryStepTest : public test::StepFixture {
 protected:
  TxoReg& Item(std::string_view key, std::string_view param, std::string_view value,
               TxoRegType type = TxoRegType::rtStr, TxoFlags flags = {}) {
    TxoReg& item = component->Registry.Add();
    item.Key = key;
    item.Param = param;
    item.Value = value;
    item.ParamType = type;
    item.Flags = flags;
    return item;
  }
  bool Apply() { return ApplyRegistry(*package, *component, *actions); }

  struct Stored {
    uint32_t type;
    std::string text;
    bool operator==(const Stored&) const = default;
  };
  static Stored Read(std::string_view key, std::string_view name) {
    return {RegPathValueType(key, name), RegPathReadText(key, name, "<missing>")};
  }
  friend std::ostream& operator<<(std::ostream& out, const Stored& stored) {
    return out << stored.type << ":" << stored.text;
  }
};

TEST_F(RegistryStepTest, WritesTheFourTypesAndRollsNewValuesBack) {
  SetVar(package, "Greeting", "hello");
  const struct {
    std::string_view name, text;
    TxoRegType type;
    Stored stored;
  } cases[] = {
      {"Str", "%Greeting%, world", TxoRegType::rtStr, {RegType::kSz, "hello, world"}},
      {"Int", "42", TxoRegType::rtInt, {RegType::kDword, "42"}},
      {"IntHex", "$FFFFFFFF", TxoRegType::rtInt, {RegType::kDword, "-1"}},
      {"IntNotANumber", "forty-two", TxoRegType::rtInt, {RegType::kDword, "0"}},
      {"Bin", "01 ab FF", TxoRegType::rtBin, {RegType::kBinary, "01ABFF"}},
      {"MultiLine", "a||b", TxoRegType::rtMStr, {RegType::kMultiSz, "a\r\nb"}},
  };
  for (const auto& c : cases) Item(std::string(kKey) + "\\Values", c.name, c.text, c.type);

  ASSERT_TRUE(Apply());
  for (const auto& c : cases) {
    EXPECT_EQ(Read(std::string(kKey) + "\\Values", c.name), c.stored) << c.name;
  }
  // Each value, and each key made for them, is entered in the uninstall log.
  EXPECT_EQ(Logged("AddReg").size(), std::size(cases));
  EXPECT_EQ(Logged("CreateKeys"),
            (std::vector<std::string>{"HKLM\\Software\\Tessaly Test", std::string(kKey) + "\\Values"}));

  actions->Rollback();
  EXPECT_FALSE(RegPathKeyExists(kKey));
  EXPECT_TRUE(errors.empty());
}

TEST_F(RegistryStepTest, AChangedValueRollsBackToItsTypeAndData) {
  ASSERT_TRUE(RegPathWriteInteger(kKey, "Count", 7));
  ASSERT_TRUE(RegPathWriteMultiText(kKey, "Lines", "one\r\ntwo"));
  ASSERT_TRUE(RegPathWriteHex(kKey, "Bytes", "00FF"));
  Item(kKey, "Count", "seven");
  Item(kKey, "Lines", "single", TxoRegType::rtStr);
  Item(kKey, "Bytes", "12", TxoRegType::rtInt);
  Item(kKey, "New", "1", TxoRegType::rtInt);

  ASSERT_TRUE(Apply());
  EXPECT_EQ(Read(kKey, "Count"), (Stored{RegType::kSz, "seven"}));
  EXPECT_EQ(Read(kKey, "Bytes"), (Stored{RegType::kDword, "12"}));
  // Only the value that did not exist is the uninstaller's to remove.
  EXPECT_EQ(Logged("AddReg"), (std::vector<std::string>{"HKLM\\Software\\Tessaly Test\\'New'"}));

  actions->Rollback();
  EXPECT_EQ(Read(kKey, "Count"), (Stored{RegType::kDword, "7"}));
  EXPECT_EQ(Read(kKey, "Lines"), (Stored{RegType::kMultiSz, "one\r\ntwo"}));
  EXPECT_EQ(Read(kKey, "Bytes"), (Stored{RegType::kBinary, "00FF"}));
  EXPECT_FALSE(RegPathValueExists(kKey, "New"));
}

// Windows changes a value or makes a key the moment it is asked to: each change is in the run's
// journal before it is made, so that a run killed right after its last change is still put back
// from the journal alone.
TEST_F(RegistryStepTest, EachChangeIsInTheJournalBeforeItIsMade) {
  ASSERT_TRUE(RegPathWriteString(kKey, "Kept", "as it was"));
  ASSERT_TRUE(host::Registry::Flush());
  const std::string folder = "C:\\windows\\temp\\run\\";
  ASSERT_TRUE(host::CreateDirectory(folder));
  const std::string skip = "drive_c/windows/temp";
  const auto before = test::MachineSnapshot(machine_, skip);
  const struct {
    const char* name;
    const char* key;
    const char* param;
  } cases[] = {
      {"a changed value", kKey, "Kept"},
      {"a new value in new keys", "HKLM\\Software\\Tessaly Test\\New\\Deeper", "Value"},
  };
  for (const auto& c : cases) {
    actions->Journaled = true;
    ASSERT_TRUE(RunJournal().Open(folder));
    RunJournal().Attach(actions.get());
    component->Registry.Clear();
    Item(c.key, c.param, "changed");
    ASSERT_TRUE(Apply()) << c.name;
    // Killed right after the change, which is on the machine's disk: nothing more is written.
    RunJournal().Close();
    RunJournal().Attach(nullptr);
    ASSERT_TRUE(host::Registry::Flush());
    ASSERT_NE(test::MachineSnapshot(machine_, skip), before) << c.name;
    ASSERT_TRUE(RollBackJournal(folder, actions->Services)) << c.name;
    ASSERT_TRUE(host::Registry::Flush());
    EXPECT_EQ(test::SnapshotDifferences(before, test::MachineSnapshot(machine_, skip)), "") << c.name;
    ASSERT_TRUE(host::DeleteFile(folder + kJournalFileName));
    actions->Clear();
  }
  EXPECT_TRUE(errors.empty());
}

TEST_F(RegistryStepTest, DontOverwriteRemovalAndPluginsTakingItemsOver) {
  ASSERT_TRUE(RegPathWriteString(kKey, "Kept", "old"));
  ASSERT_TRUE(RegPathWriteString(kKey, "Removed", "old"));
  ASSERT_TRUE(RegPathWriteString(std::string(kKey) + "\\Empty", "", ""));
  Item(kKey, "Kept", "new", TxoRegType::rtStr, {TxoFlag::flDontOverwrite});
  Item(kKey, "Fresh", "new", TxoRegType::rtStr, {TxoFlag::flDontOverwrite, TxoFlag::flDontLog});
  Item(kKey, "Removed", "").Action = TxoAction::acRemove;
  Item(std::string(kKey) + "\\Empty", "", "").Action = TxoAction::acRemove;
  Item("HKLM\\Software\\Plugin", "Taken", "new");
  plugins.takeOver = [](const std::string& key) { return key == "HKLM\\Software\\Plugin"; };

  ASSERT_TRUE(Apply());
  EXPECT_EQ(RegPathReadText(kKey, "Kept", ""), "old");
  EXPECT_EQ(RegPathReadText(kKey, "Fresh", ""), "new");
  EXPECT_FALSE(RegPathValueExists(kKey, "Removed"));
  EXPECT_FALSE(RegPathKeyExists(std::string(kKey) + "\\Empty"));
  EXPECT_FALSE(RegPathKeyExists("HKLM\\Software\\Plugin"));
  using test::ItemEvent;
  const std::string key = kKey;
  const std::string empty = key + "\\Empty";
  EXPECT_EQ(plugins.events, (std::vector<ItemEvent>{
                                {EV_BEFOREPROCESSITEM, TESSALY_ITEM_REGISTRY, key},  // kept: no after
                                {EV_BEFOREPROCESSITEM, TESSALY_ITEM_REGISTRY, key},
                                {EV_AFTERPROCESSITEM, TESSALY_ITEM_REGISTRY, key},
                                {EV_BEFOREPROCESSITEM, TESSALY_ITEM_REGISTRY, key},
                                {EV_AFTERPROCESSITEM, TESSALY_ITEM_REGISTRY, key},
                                {EV_BEFOREPROCESSITEM, TESSALY_ITEM_REGISTRY, empty},
                                {EV_AFTERPROCESSITEM, TESSALY_ITEM_REGISTRY, empty},
                                {EV_BEFOREPROCESSITEM, TESSALY_ITEM_REGISTRY, "HKLM\\Software\\Plugin"},
                            }));
  // The uninstaller has nothing to remove: one value is dont_log, the other was there before.
  EXPECT_TRUE(Logged("AddReg").empty());
  // Rollback brings the removed value back.
  actions->Rollback();
  EXPECT_EQ(RegPathReadText(kKey, "Removed", ""), "old");
  EXPECT_FALSE(RegPathValueExists(kKey, "Fresh"));
  EXPECT_EQ(RegPathReadText(kKey, "Kept", ""), "old");
}

TEST_F(RegistryStepTest, AFailedWriteStopsTheStepAndRollbackRestoresEverything) {
  // A user.reg with a malformed line is read but never written: every write to HKCU fails.
  closeMayFail_ = true;
  ASSERT_TRUE(host::CloseMachine().ok());
  const std::string userReg = machine_ + "/user.reg";
  const std::string broken = ReadFile(userReg) + "\n[Software\\\\Broken] 1700000000\n\"b=\"2\"\n";
  MakeFile(userReg, broken);
  ASSERT_TRUE(host::OpenMachine(machine_).ok());
  ASSERT_TRUE(RegPathWriteString(kKey, "Changed", "old"));
  ASSERT_TRUE(host::Registry::Flush());
  const std::string systemBefore = ReadFile(machine_ + "/system.reg");

  Item(kKey, "New", "1");
  Item(kKey, "Changed", "new");
  Item("HKCU\\Software\\Tessaly Test", "Refused", "1");
  Item(kKey, "NeverReached", "1");
  EXPECT_FALSE(Apply());
  EXPECT_EQ(errors, std::vector<std::string>{kRegistryErrorMessage});
  EXPECT_FALSE(RegPathValueExists(kKey, "NeverReached"));

  actions->Rollback();
  EXPECT_TRUE(host::Registry::Flush());
  EXPECT_FALSE(RegPathValueExists(kKey, "New"));
  EXPECT_EQ(RegPathReadText(kKey, "Changed", ""), "old");
  EXPECT_EQ(ReadFile(userReg), broken);
  // The values are back; only the key's time records that it was touched.
  const std::string systemAfter = ReadFile(machine_ + "/system.reg");
  const auto withoutTimes = [](std::string text) {
    const size_t at = text.find("[Software\\\\Tessaly Test]");
    return text.substr(0, at) + text.substr(text.find('\n', text.find("#time=", at)));
  };
  EXPECT_EQ(withoutTimes(systemAfter), withoutTimes(systemBefore));
  for (const auto& entry : std::filesystem::directory_iterator(machine_)) {
    EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
  }
}

TEST_F(RegistryStepTest, ValuesFromTheMachineCannotBreakTheRegistryFile) {
  // Quotes, line breaks, "=", ";" and brackets in the key, the name and the data, as a value read
  // from the machine may bring them.
  const std::string odd = "q\"u=o;t[e]\\";
  SetVar(package, "Odd", "x\"y\r\nz=1;[2]\\");
  Item("HKCU\\Software\\Odd " + odd.substr(0, odd.size() - 1), "name " + odd, "%Odd%");
  Item("HKCU\\Software\\Odd", "lines", "%Odd%||;end", TxoRegType::rtMStr);
  ASSERT_TRUE(Apply());
  Reopen();  // the registry files written and read again
  const std::string key = "HKCU\\Software\\Odd " + odd.substr(0, odd.size() - 1);
  EXPECT_EQ(Read(key, "name " + odd), (Stored{RegType::kSz, "x\"y\r\nz=1;[2]\\"}));
  EXPECT_EQ(Read("HKCU\\Software\\Odd", "lines"),
            (Stored{RegType::kMultiSz, "x\"y\r\nz=1;[2]\\\r\n;end"}));
  EXPECT_EQ(host::Registry::ValueNames(host::RootKey::kCurrentUser, "Software\\Odd"),
            std::vector<std::string>{"lines"});
  // The uninstall log keeps one entry per line: a value name holding "=" is escaped, so that the
  // uninstaller reads back the name as it was and removes the value too.
  const std::string escaped = "*HKCU\\Software\\Odd q\"u%3Do;t[e]\\'name q\"u%3Do;t[e]\\'";
  EXPECT_EQ(Logged("AddReg"), (std::vector<std::string>{escaped, "HKCU\\Software\\Odd\\'lines'"}));
  EXPECT_EQ(UninstallLogKeyName(escaped), key + "\\'name " + odd + "'");
}

}  // namespace
}  // namespace tessaly

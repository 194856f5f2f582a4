#include "platform/FileSystem.h"

#include <gtest/gtest.h>

#include "platform/Registry.h"
#include "tests/testing/MachineFixture.h"

namespace tessaly::host {
namespace {

constexpr char kSessionManager[] = "System\\CurrentControlSet\\Control\\Session Manager";

std::optional<RegValue> PendingRenames() {
  return Registry::QueryValue(RootKey::kLocalMachine, kSessionManager, "PendingFileRenameOperations");
}

using std::string_literals::operator""s;

class PendingRenameTest : public test::MachineFixture {};

TEST_F(PendingRenameTest, PairsAreAppendedAsWindowsRecordsThem) {
  ASSERT_TRUE(MoveFileAtRestart("C:\\windows\\new.dll", "c:/windows/system32/lib.dll"));
  ASSERT_TRUE(MoveFileAtRestart("C:\\windows\\old.dll", ""));
  ASSERT_TRUE(MoveFileAtRestart("C:\\a.txt", "C:\\b.txt"));
  const std::optional<RegValue> value = PendingRenames();
  ASSERT_TRUE(value);
  EXPECT_EQ(value->type, RegType::kMultiSz);
  // Every string ends in a NUL and the list ends in one more, so the deletion shows as old.dll
  // followed by an empty string.
  EXPECT_EQ(value->data,
            "\\??\\C:\\windows\\new.dll\0\\??\\c:\\windows\\system32\\lib.dll\0"
            "\\??\\C:\\windows\\old.dll\0\0"
            "\\??\\C:\\a.txt\0\\??\\C:\\b.txt\0\0"s);
}

TEST_F(PendingRenameTest, ExistingPairsAreKeptAndAValueOfAnotherTypeIsNotTouched) {
  ASSERT_TRUE(Registry::CreateKey(RootKey::kLocalMachine, kSessionManager));
  ASSERT_TRUE(Registry::SetValue(RootKey::kLocalMachine, kSessionManager, "PendingFileRenameOperations",
                                 RegType::kMultiSz, "\\??\\C:\\x\0\0\0"s));
  ASSERT_TRUE(MoveFileAtRestart("C:\\y", "C:\\z"));
  // The old list, x with its empty partner, keeps its entries; only its closing NUL moves behind
  // the new pair.
  EXPECT_EQ(PendingRenames()->data, "\\??\\C:\\x\0\0\\??\\C:\\y\0\\??\\C:\\z\0\0"s);

  ASSERT_TRUE(Registry::SetValue(RootKey::kLocalMachine, kSessionManager, "PendingFileRenameOperations",
                                 RegType::kSz, "not a list\0"s));
  // A REG_SZ value is not a list, so the call fails and the data stays as written.
  EXPECT_FALSE(MoveFileAtRestart("C:\\y", "C:\\z"));
  EXPECT_EQ(PendingRenames()->data, "not a list\0"s);
}

}  // namespace
}  // namespace tessaly::host

#include "packages/ProjectDatabaseFile.h"

#include <gtest/gtest.h>

#include <fstream>

#include "packages/Encryption.h"
#include "platform/Machine.h"
#include "tests/testing/TempFolder.h"

namespace tessaly {
namespace {

TEST(ProjectDatabaseFile, ReadsAndDeciphersTheWholeFile) {
  test::TempFolder temp;
  ASSERT_TRUE(host::OpenMachine(temp.path() + "/machine").ok());
  const std::string xml = "<?xml version=\"1.0\"?>\r\n<database/>\r\n";
  {
    std::ofstream out(temp.path() + "/machine/drive_c/main.pdb", std::ios::binary);
    out << EncryptProjectDatabase(xml);
  }
  EXPECT_EQ(ReadProjectDatabase("C:\\MAIN.PDB"), xml);
  EXPECT_EQ(ReadProjectDatabase("C:\\missing.pdb"), std::nullopt);
  EXPECT_TRUE(host::CloseMachine().ok());
}

}  // namespace
}  // namespace tessaly

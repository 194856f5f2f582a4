/*
 * Checks that ReadProjectDatabase reads a whole enciphered project database back to its XML, and
 * returns nothing for a missing file.
 */
#include "packages/ProjectDatabaseFile.h"

#include <gtest/gtest.h>

#include "packages/Encryption.h"
#include "tests/testing/MachineFixture.h"

namespace tessaly {
namespace {

using ProjectDatabaseFile = test::MachineFixture;

TEST_F(ProjectDatabaseFile, ReadsAndDeciphersTheWholeFile) {
  const std::string xml = "<?xml version=\"1.0\"?>\r\n<database/>\r\n";
  MakeFile(OnC("main.pdb"), EncryptProjectDatabase(xml));
  // The file was made as main.pdb but is read as MAIN.PDB, so the fixture's paths ignore case.
  EXPECT_EQ(ReadProjectDatabase("C:\\MAIN.PDB"), xml);
  EXPECT_EQ(ReadProjectDatabase("C:\\missing.pdb"), std::nullopt);
}

}  // namespace
}  // namespace tessaly

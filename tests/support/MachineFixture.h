// A fresh machine folder for one test, opened for the host calls and closed at the end.
#pragma once

#include <fstream>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "platform/Machine.h"
#include "platform/Path.h"
#include "tests/testing/TempFolder.h"

namespace tessaly::test {

class MachineFixture : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(host::OpenMachine(temp_.path() + "/machine").ok()); }
  void TearDown() override { EXPECT_TRUE(host::CloseMachine().ok()); }

  // The host path of a Windows path of the machine.
  static std::string Host(std::string_view windowsPath) {
    return host::HostPath(windowsPath).value_or(std::string());
  }
  static void WriteHostFile(std::string_view windowsPath, std::string_view bytes) {
    std::ofstream(Host(windowsPath), std::ios::binary) << bytes;
  }
  static std::string ReadHostFile(std::string_view windowsPath) {
    std::ifstream in(Host(windowsPath), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  TempFolder temp_;
};

}  // namespace tessaly::test

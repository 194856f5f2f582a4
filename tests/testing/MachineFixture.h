// A fresh machine folder in a temporary folder for each test, opened for the host calls and closed
// (its registry written) at the end; a close that fails fails the test, unless the test expects it.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "platform/Machine.h"
#include "platform/Path.h"
#include "tests/testing/TempFolder.h"

namespace tessaly::test {

class MachineFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    machine_ = temp_.path() + "/machine";
    driveC_ = machine_ + "/drive_c";
    ASSERT_TRUE(host::OpenMachine(machine_).ok());
  }
  void TearDown() override {
    const host::Status closed = host::CloseMachine();
    if (!closeMayFail_) {
      EXPECT_TRUE(closed.ok()) << closed.message();
    }
  }

  // Closes the machine (writing its registry) and opens it again, as the next program would.
  void Reopen() {
    ASSERT_TRUE(host::CloseMachine().ok());
    ASSERT_TRUE(host::OpenMachine(machine_).ok());
  }

  // Host paths: below drive C:, and of a Windows path of the machine.
  std::string OnC(std::string_view relative) const { return driveC_ + "/" + std::string(relative); }
  static std::string Host(std::string_view windowsPath) {
    return host::HostPath(windowsPath).value_or(std::string());
  }

  // Host files, made with their folders.
  static void MakeFile(const std::string& hostPath, std::string_view content = "") {
    std::filesystem::create_directories(std::filesystem::path(hostPath).parent_path());
    std::ofstream(hostPath, std::ios::binary) << content;
  }
  static void MakeFolder(const std::string& hostPath) { std::filesystem::create_directories(hostPath); }
  static std::string ReadFile(const std::string& hostPath) {
    std::ifstream in(hostPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // The same by Windows path.
  static void WriteHostFile(std::string_view windowsPath, std::string_view bytes) {
    std::ofstream(Host(windowsPath), std::ios::binary) << bytes;
  }
  static std::string ReadHostFile(std::string_view windowsPath) { return ReadFile(Host(windowsPath)); }

  TempFolder temp_;
  std::string machine_;  // the machine folder's host path
  std::string driveC_;
  bool closeMayFail_ = false;  // for tests that leave a registry file that must not be written
};

}  // namespace tessaly::test

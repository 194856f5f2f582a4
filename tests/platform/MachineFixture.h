// A fresh machine in a temporary folder for each test, with helpers to lay out host files.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/Machine.h"
#include "tests/testing/TempFolder.h"

namespace tessaly::host {

class FreshMachine : public ::testing::Test {
 protected:
  void SetUp() override {
    machine_ = temp_.path() + "/machine";
    ASSERT_TRUE(OpenMachine(machine_).ok());
    driveC_ = machine_ + "/drive_c";
  }
  void TearDown() override { (void)CloseMachine(); }

  // Host paths below drive C:.
  std::string OnC(const std::string& relative) const { return driveC_ + "/" + relative; }
  void MakeFile(const std::string& hostPath, const std::string& content = "") const {
    std::filesystem::create_directories(std::filesystem::path(hostPath).parent_path());
    std::ofstream(hostPath, std::ios::binary) << content;
  }
  void MakeFolder(const std::string& hostPath) const { std::filesystem::create_directories(hostPath); }

  test::TempFolder temp_;
  std::string machine_;
  std::string driveC_;
};

}  // namespace tessaly::host

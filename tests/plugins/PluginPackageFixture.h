// A package whose plug-ins folders the test fills with the test plug-ins (C libraries the build
// leaves in TESSALY_TEST_PLUGIN_DIR), over a fresh machine. The test plug-ins log to the file named
// by the variable "PluginLog". Shared by the plug-in host's tests and the engine's plug-in
// phase tests, which bring the project database it belongs to.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "database/Variables.h"
#include "database/XOClasses.h"
#include "platform/Path.h"
#include "support/RegIni.h"
#include "tests/testing/FreshRunState.h"
#include "tests/testing/MachineFixture.h"

namespace tessaly::test {

class PluginPackageFixture : public MachineFixture {
 protected:
  void SetUp() override {
    MachineFixture::SetUp();
    packageHost_ = temp_.path() + "/package";
    logHost_ = temp_.path() + "/plugins.log";
  }
  void TearDown() override {
    IniFlushAll();
    MachineFixture::TearDown();
  }

  // Gives `package` its temporary folder and the plug-ins their log.
  void UsePackageFolder(TxoPackage& package) const {
    package.TempPath = host::WindowsPathFromHost(packageHost_) + "\\";
    SetVar(&package, "PluginLog", logHost_);
  }
  // Copies the test plug-in `fixture` ("alpha") into the package's plugins folder `folder` as
  // `name` (the fixture's own name by default).
  void Install(std::string_view fixture, int folder, std::string_view name = {}) const {
    const std::string target = packageHost_ + "/plugins/" + std::to_string(folder);
    MakeFolder(target);
    std::filesystem::copy_file(
        std::string(TESSALY_TEST_PLUGIN_DIR) + "/" + std::string(fixture) + ".dll",
        target + "/" + (name.empty() ? std::string(fixture) + ".dll" : std::string(name)),
        std::filesystem::copy_options::overwrite_existing);
  }
  // The lines the test plug-ins logged so far.
  std::vector<std::string> Log() const {
    std::vector<std::string> lines;
    std::ifstream in(logHost_);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  FreshRunState runState_;
  std::string packageHost_;  // package 0's temporary folder (host path)
  std::string logHost_;
};

}  // namespace tessaly::test

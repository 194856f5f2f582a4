// Doubles for the package subsystem's tests: windows that record what they were asked to show,
// plug-ins that answer the package search from a script, and the machine with a project database
// the package steps work on.
#pragma once

#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "database/XOClasses.h"
#include "packages/PackageUi.h"
#include "support/PluginEvents.h"
#include "support/RunState.h"
#include "tessaly/plugin.h"
#include "tests/testing/MachineFixture.h"

namespace tessaly::test {

class RecordingPackageUi final : public PackageUi {
 public:
  std::vector<std::string> calls;
  bool exists = false;
  bool visible = false;

  void ErrorBoxCaption(std::string_view caption, std::string_view text) override {
    calls.push_back("box " + std::string(caption) + " / " + std::string(text));
  }
  bool PresetupWindowExists() override { return exists; }
  bool PresetupWindowVisible() override { return visible; }
  void ShowPresetupWindow(std::string_view, std::string_view packageName) override {
    calls.push_back("window " + std::string(packageName));
    exists = visible = true;
  }
  void SetPresetupCaption(std::string_view caption) override {
    calls.push_back("caption " + std::string(caption));
  }
  void SetPresetupPosition(int32_t percent) override {
    calls.push_back("position " + std::to_string(percent));
  }
  void ShowSplash(std::string_view file) override { calls.push_back("splash " + std::string(file)); }
  void EndPresetup() override {
    calls.push_back("end");
    exists = visible = false;
  }
  void Pause(int32_t milliseconds) override {
    calls.push_back("pause " + std::to_string(milliseconds));
  }
};

// Plug-ins that answer EV_GETPACKAGE with the next folder of a script (non-zero), then with 0.
// Installed for as long as the object lives.
class ScriptedPackageSearch final : public PluginEvents {
 public:
  explicit ScriptedPackageSearch(std::deque<std::string> folders) : folders_(std::move(folders)) {
    SetPluginEvents(this);
  }
  ~ScriptedPackageSearch() { SetPluginEvents(nullptr); }
  ScriptedPackageSearch(const ScriptedPackageSearch&) = delete;
  ScriptedPackageSearch& operator=(const ScriptedPackageSearch&) = delete;

  // One line per question: "<name> in <folder the buffer held>".
  std::vector<std::string> questions;

  intptr_t Broadcast(uint32_t event, intptr_t param1, intptr_t param2, bool toAll) override {
    if (event != EV_GETPACKAGE || toAll) return 0;
    char* buffer = reinterpret_cast<char*>(param2);
    questions.push_back(std::string(reinterpret_cast<const char*>(param1)) + " in " + buffer);
    if (folders_.empty()) return 0;
    const std::string folder = folders_.front();
    folders_.pop_front();
    std::memset(buffer, 0, 260);
    std::memcpy(buffer, folder.data(), std::min<size_t>(folder.size(), 259));
    return 1;
  }
  intptr_t BroadcastByName(std::string_view, intptr_t, intptr_t, bool) override { return 0; }

 private:
  std::deque<std::string> folders_;
};

// The bytes of a package: `image`, `cabinet`, the trailer (its size counting everything up to the
// marker) and `appended`.
inline std::string PackageBytes(std::string_view image, std::string_view cabinet,
                                uint32_t presetupSize, uint32_t dataSize, uint32_t flags,
                                std::string_view appended = "") {
  auto le32 = [](uint32_t value) {
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    return bytes;
  };
  const auto size = static_cast<uint32_t>(image.size() + cabinet.size() + 22);
  return std::string(image) + std::string(cabinet) + le32(size) + le32(presetupSize) +
         le32(dataSize) + le32(flags) + "XOPEND" + std::string(appended);
}

// A machine whose engine temp folder is C:\temp\tx1\, with an empty project database.
class PackageDatabaseFixture : public MachineFixture {
 protected:
  void SetUp() override {
    MachineFixture::SetUp();
    gRun.context.TempDir = "C:\\temp\\tx1\\";
    database_ = TXMLObject::Create<TxoMainDatabase>(nullptr);
  }
  void TearDown() override {
    database_.reset();
    MachineFixture::TearDown();
  }

  TXMLObjectPtr<TxoMainDatabase> database_;
};

}  // namespace tessaly::test

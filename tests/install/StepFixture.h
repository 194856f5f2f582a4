// A project database with one package and one component on a fresh machine, an action log with
// its backups in the machine, the error messages collected, and plug-ins that record the item
// events and may take items over.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "install/Actions.h"
#include "install/UninstallLog.h"
#include "support/IniFile.h"
#include "support/PluginEvents.h"
#include "tests/database/DatabaseFixture.h"
#include "tests/testing/FreshRunState.h"

namespace tessaly::test {

// One item event as the plug-ins saw it: the event, the item kind and the record's first text.
struct ItemEvent {
  uint32_t event;
  int kind;
  std::string firstText;
  bool operator==(const ItemEvent&) const = default;
};

class RecordingPlugins final : public PluginEvents {
 public:
  intptr_t Broadcast(uint32_t event, intptr_t param1, intptr_t param2, bool) override {
    // Both records start with the address of their first text (the key path, the INI file).
    const char* firstText = *reinterpret_cast<const char* const*>(param2);
    events.push_back({event, static_cast<int>(param1 >> 16), firstText});
    return takeOver && takeOver(firstText) ? 1 : 0;
  }
  intptr_t BroadcastByName(std::string_view, intptr_t, intptr_t, bool) override { return 0; }

  std::vector<ItemEvent> events;
  std::function<bool(const std::string& firstText)> takeOver;  // the answer to a before-event
};

class StepFixture : public DatabaseFixture {
 protected:
  void SetUp() override {
    DatabaseFixture::SetUp();
    savedUnquote_ = TrkIniFile::DefaultUnquote();
    TrkIniFile::SetDefaultUnquote(false);  // as the engine runs
    database->TempBackupPath = "C:\\windows\\temp\\backup\\";
    MakeFolder(Host("C:\\windows\\temp") + "/backup");
    actions->Database = database.get();
    actions->Services.showError = [this](std::string_view text) { errors.emplace_back(text); };
    package = &database->Packages.Add();
    component = &package->Components.Add();
    SetPluginEvents(&plugins);
  }
  void TearDown() override {
    SetPluginEvents(nullptr);
    TrkIniFile::SetDefaultUnquote(savedUnquote_);
    DatabaseFixture::TearDown();
  }

  // The uninstall log written from the action log, by section.
  std::vector<std::string> Logged(std::string_view section) {
    uninstallLog.SetPath("C:\\uninstall\\install.log");
    uninstallLog.EnableUninstallLog();
    actions->WriteUninstallLog(uninstallLog);
    std::vector<std::string> keys;
    IniReadSection("C:\\uninstall\\install.log", section, keys);
    return keys;
  }

  FreshRunState runState_;
  TXMLObjectPtr<TInstallActions> actions = TXMLObject::Create<TInstallActions>(nullptr);
  TUninstallLog uninstallLog;
  TxoPackage* package = nullptr;
  TxoComponent* component = nullptr;
  RecordingPlugins plugins;
  std::vector<std::string> errors;

 private:
  bool savedUnquote_ = true;
};

}  // namespace tessaly::test

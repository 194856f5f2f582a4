// The terminal installer plug-in: its entry point and event handler. It draws only when a person
// sits at a terminal (standard input and output are terminals) and the run is not silent;
// otherwise it answers every event as if it were not there, and never waits.
#include <memory>
#include <string>
#include <utility>

#include "platform/ModuleFiles.h"
#include "tessaly/plugin.h"
#include "uiplugins/pages/EngineLink.h"
#include "uiplugins/pages/Face.h"
#include "uiplugins/pages/Pages.h"
#include "uiplugins/terminal/Screens.h"
#include "uiplugins/terminal/Terminal.h"

namespace tessaly::tui {

namespace {

constexpr char kPluginId[] = "TerminalUI";
constexpr char kConfigGroup[] = "TerminalUI";

// The folder of this library on the host: a licence file named without a folder lies beside it.
std::string OwnFolder() {
  return host::module_files::FolderOfModule(reinterpret_cast<const void*>(&OwnFolder));
}

// The main package's folder holds the plug-ins below "plugins\\<n>\\" and the language files below
// "lng\\".
std::string LanguageFolder() { return host::module_files::PathInFolder(OwnFolder(), "..\\..\\lng"); }

std::string LicensePath(EngineLink& engine) {
  std::string name = engine.Expand(engine.Param(kConfigGroup, "LicenseFile"));
  if (name.empty()) return {};
  return host::module_files::PathInFolder(OwnFolder(), std::move(name));
}

// The pages' settings, with the licence file found as the host layer finds a plug-in's own files.
Settings ReadSettings(EngineLink& engine) {
  Settings settings = pages::ReadSettings(engine, kConfigGroup, OwnFolder(), '/');
  settings.licenseFile = LicensePath(engine);
  return settings;
}

class TerminalFace : public pages::Face<TerminalFace, Screens> {
 public:
  // The screens draw on the terminal, which as a member of this class would die before them.
  ~TerminalFace() { Close(); }

  // The screens need a terminal.
  std::unique_ptr<Screens> Open() {
    if (!Terminal::IsInteractive() || !terminal_.Open()) return nullptr;
    return std::make_unique<Screens>(engine_, terminal_, ReadSettings(engine_));
  }

  void Close() {
    view_.reset();
    terminal_.Close();
  }

  // The language file of `code` in the language folder, whatever the case of its name on the host.
  void LoadLanguage(const std::string& code) {
    Texts().LoadLanguage(host::module_files::FindIgnoringCase(LanguageFolder(), code + ".lng"));
  }

 private:
  Terminal terminal_;
};

}  // namespace

}  // namespace tessaly::tui

TESSALY_PLUGIN_ENTRY(info) {
  tessaly::pages::Describe(info, tessaly::tui::kPluginId, &tessaly::tui::TerminalFace::Handler);
}

// The terminal installer plug-in: its entry point and event handler. It draws only when a person
// sits at a terminal (standard input and output are terminals) and the run is not silent;
// otherwise it answers every event as if it were not there, and never waits.
#include <cctype>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "platform/ModuleFiles.h"
#include "tessaly/plugin.h"
#include "uiplugins/pages/EngineLink.h"
#include "uiplugins/pages/Pages.h"
#include "uiplugins/terminal/Screens.h"
#include "uiplugins/terminal/Terminal.h"

namespace tessaly::tui {

namespace {

constexpr char kPluginId[] = "TerminalUI";
constexpr char kConfigGroup[] = "TerminalUI";

struct PluginState {
  EngineLink engine;
  Terminal terminal;
  std::unique_ptr<Screens> screens;  // while a person is being shown the installation
  bool decided = false;              // whether to draw has been decided
};

PluginState& State() {
  static PluginState state;
  return state;
}

// The folder of this library on the host: a licence file named without a folder lies beside it.
std::string OwnFolder() { return host::module_files::FolderOfModule(reinterpret_cast<const void*>(&OwnFolder)); }

// The main package's folder holds the plug-ins below "plugins\\<n>\\" and the language files below
// "lng\\".
std::string LanguageFolder() { return host::module_files::PathInFolder(OwnFolder(), "..\\..\\lng"); }

// The language file of `code` in the language folder, whatever the case of its name on the host.
std::string LanguageFile(const std::string& code) {
  return host::module_files::FindIgnoringCase(LanguageFolder(), code + ".lng");
}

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

// The screens, opened on the first event that shows something; none for a silent run or without
// a terminal.
Screens* Shown() {
  PluginState& state = State();
  if (!state.decided) {
    state.decided = true;
    const std::string silent = state.engine.Variable("SilentMode");
    const bool silentRun = !silent.empty() && silent != "0";
    if (!silentRun && Terminal::IsInteractive() && state.terminal.Open()) {
      state.screens =
          std::make_unique<Screens>(state.engine, state.terminal,
                                    ReadSettings(state.engine));
    }
  }
  return state.screens.get();
}

void CloseScreens() {
  PluginState& state = State();
  state.screens.reset();
  state.terminal.Close();
}

const char* TextOf(tessaly_param_t param) { return reinterpret_cast<const char*>(param); }

bool IsItemOfKind(tessaly_param_t param, int kind) { return ((param >> 16) & 0xffff) == kind; }

void OnItem(tessaly_param_t kindParam, tessaly_param_t record) {
  Screens* screens = Shown();
  if (screens == nullptr || record == 0) return;
  if (IsItemOfKind(kindParam, TESSALY_ITEM_FILES)) {
    const auto* file = reinterpret_cast<const TessalyFileItem*>(record);
    if (file->fileName != 0) screens->OnFileItem(reinterpret_cast<const char*>(file->fileName));
  } else if (IsItemOfKind(kindParam, TESSALY_ITEM_PROGRAM_RUNS)) {
    const auto* run = reinterpret_cast<const TessalyProgramRunItem*>(record);
    const auto text = [](tessaly_address_t address) {
      return address == 0 ? std::string() : std::string(reinterpret_cast<const char*>(address));
    };
    screens->OnProgramRun(text(run->cmdLine), text(run->message));
  }
}

tessaly_param_t OnNamedMessage(const char* name, tessaly_param_t param1) {
  if (name == nullptr) return 0;
  if (::strcasecmp(name, TESSALY_MSG_SHOWSTATUSTEXT) == 0) {
    Screens* screens = Shown();
    if (screens == nullptr) return 0;
    screens->ShowStatus(param1 == 0 ? std::string() : TextOf(param1));
    return 1;  // shown: no other plug-in needs to
  }
  if (::strcasecmp(name, TESSALY_MSG_HIDESTATUSTEXT) == 0) {
    Screens* screens = Shown();
    if (screens == nullptr) return 0;
    screens->HideStatus();
    return 1;
  }
  return 0;
}

tessaly_param_t TESSALY_CALL OnEvent(uint32_t message, const char* name, tessaly_param_t param1,
                                     tessaly_param_t param2) {
  PluginState& state = State();
  switch (message) {
    case EV_SETSTARTUPINFO:
      state.engine.Connect(*reinterpret_cast<const TessalyStartupInfo*>(param1));
      return 0;
    case EV_LANGUAGECHANGED:
      if (param1 != 0) Texts().LoadLanguage(LanguageFile(TextOf(param1)));
      return 0;
    case EV_SHOWDIALOGS:
      if (param1 == 0) {
        Screens* screens = Shown();
        if (screens != nullptr && !screens->RunWizard()) return 1;
      }
      return 0;
    case EV_BEFOREINSTALL:
      if (Screens* screens = Shown()) screens->BeginInstallation();
      return 0;
    case EV_BEFOREPROCESSITEM:
      OnItem(param1, param2);
      return 0;
    case EV_FILEINSTALLPROGRESS:
      if (Screens* screens = Shown()) {
        screens->OnProgress(static_cast<int>(param1), static_cast<int>(param2));
      }
      return 0;
    case EV_VERSIONCONFLICT:
      if (Screens* screens = Shown()) return screens->AskVersionConflict(TextOf(param1));
      return 0;  // the engine keeps its previous answer
    case EV_QUERYREBOOT:
      if (Screens* screens = Shown()) {
        state.engine.SetVariable("Reboot", screens->AskReboot() ? "1" : "0");
        return 1;
      }
      return 0;
    case EV_FINISH:
      if (Screens* screens = Shown()) screens->ShowFinish(param1 != 0);
      CloseScreens();
      return 0;
    case EV_UNLOAD:
      CloseScreens();
      return 0;
    default:
      break;
  }
  if (message >= TESSALY_FIRST_DYNAMIC_MESSAGE) return OnNamedMessage(name, param1);
  return 0;
}

}  // namespace

}  // namespace tessaly::tui

TESSALY_PLUGIN_ENTRY(info) {
  std::strncpy(info->id, tessaly::tui::kPluginId, sizeof info->id - 1);
  info->requiredEngineVersion = TESSALY_ENGINE_VERSION;
  info->eventHandler = &tessaly::tui::OnEvent;
}

// The wizard plug-in: its entry point and event handler. It shows its window unless the run is
// silent; then it answers every event as if it were not there, and never waits.
#include <windows.h>

#include <cstring>
#include <memory>
#include <string>

#include "tessaly/plugin.h"
#include "uiplugins/pages/EngineLink.h"
#include "uiplugins/pages/Pages.h"
#include "uiplugins/wizard/Wizard.h"

extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace tessaly::wiz {

namespace {

constexpr char kPluginId[] = "Wizard";
constexpr char kConfigGroup[] = "Wizard";

struct PluginState {
  EngineLink engine;
  std::unique_ptr<Wizard> wizard;  // while a person is being shown the installation
  bool decided = false;            // whether to show has been decided
};

PluginState& State() {
  static PluginState state;
  return state;
}

HINSTANCE OwnModule() { return reinterpret_cast<HINSTANCE>(&__ImageBase); }

// The folder of this library: a licence file named without a folder lies beside it.
std::string OwnFolder() {
  char path[MAX_PATH] = {};
  const DWORD length = ::GetModuleFileNameA(OwnModule(), path, MAX_PATH);
  std::string folder(path, length);
  const size_t slash = folder.find_last_of("\\/");
  return slash == std::string::npos ? std::string(".") : folder.substr(0, slash);
}

// The main package's folder holds the plug-ins below "plugins\<n>\" and the language files below
// "lng\"; Windows finds the file whatever the case of its name.
std::string LanguageFile(const std::string& code) {
  return OwnFolder() + "\\..\\..\\lng\\" + code + ".lng";
}

// The wizard, opened on the first event that shows something; none for a silent run.
Wizard* Shown() {
  PluginState& state = State();
  if (!state.decided) {
    state.decided = true;
    const std::string silent = state.engine.Variable("SilentMode");
    if (silent.empty() || silent == "0") {
      state.wizard = std::make_unique<Wizard>(
          OwnModule(), state.engine, pages::ReadSettings(state.engine, kConfigGroup, OwnFolder(), '\\'));
    }
  }
  return state.wizard.get();
}

const char* TextOf(tessaly_param_t param) { return reinterpret_cast<const char*>(param); }

bool IsItemOfKind(tessaly_param_t param, int kind) { return ((param >> 16) & 0xffff) == kind; }

void OnItem(tessaly_param_t kindParam, tessaly_param_t record) {
  Wizard* wizard = Shown();
  if (wizard == nullptr || record == 0) return;
  if (IsItemOfKind(kindParam, TESSALY_ITEM_FILES)) {
    const auto* file = reinterpret_cast<const TessalyFileItem*>(record);
    if (file->fileName != 0) wizard->OnFileItem(reinterpret_cast<const char*>(file->fileName));
  } else if (IsItemOfKind(kindParam, TESSALY_ITEM_PROGRAM_RUNS)) {
    const auto* run = reinterpret_cast<const TessalyProgramRunItem*>(record);
    const auto text = [](tessaly_address_t address) {
      return address == 0 ? std::string() : std::string(reinterpret_cast<const char*>(address));
    };
    wizard->OnProgramRun(text(run->cmdLine), text(run->message));
  }
}

tessaly_param_t OnNamedMessage(const char* name, tessaly_param_t param1) {
  if (name == nullptr) return 0;
  if (::lstrcmpiA(name, TESSALY_MSG_SHOWSTATUSTEXT) == 0) {
    Wizard* wizard = Shown();
    if (wizard == nullptr || wizard->Window() == nullptr) return 0;
    wizard->ShowStatus(param1 == 0 ? std::string() : TextOf(param1));
    return 1;  // shown: no other plug-in needs to
  }
  if (::lstrcmpiA(name, TESSALY_MSG_HIDESTATUSTEXT) == 0) {
    Wizard* wizard = Shown();
    if (wizard == nullptr || wizard->Window() == nullptr) return 0;
    wizard->HideStatus();
    return 1;
  }
  if (::lstrcmpiA(name, TESSALY_MSG_GETACTIVEWINDOW) == 0) {
    // The engine's own message boxes belong to the wizard's window while it is shown.
    Wizard* wizard = State().wizard.get();
    return wizard == nullptr ? 0 : reinterpret_cast<tessaly_param_t>(wizard->Window());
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
      if (state.wizard != nullptr) state.wizard->LanguageChanged();
      return 0;
    case EV_SHOWDIALOGS:
      if (param1 == 0) {
        Wizard* wizard = Shown();
        if (wizard != nullptr && !wizard->RunPages()) return 1;
      }
      return 0;
    case EV_BEFOREINSTALL:
      if (Wizard* wizard = Shown()) wizard->BeginInstallation();
      return 0;
    case EV_BEFOREPROCESSITEM:
      OnItem(param1, param2);
      return 0;
    case EV_FILEINSTALLPROGRESS:
      if (Wizard* wizard = Shown()) {
        wizard->OnProgress(static_cast<int>(param1), static_cast<int>(param2));
      }
      return 0;
    case EV_VERSIONCONFLICT:
      if (Wizard* wizard = Shown()) return wizard->AskVersionConflict(TextOf(param1));
      return 0;  // the engine keeps its previous answer
    case EV_QUERYREBOOT:
      if (Wizard* wizard = Shown()) {
        state.engine.SetVariable("Reboot", wizard->AskReboot() ? "1" : "0");
        return 1;
      }
      return 0;
    case EV_FINISH:
      if (Wizard* wizard = Shown()) wizard->ShowFinish(param1 != 0);
      state.wizard.reset();
      return 0;
    case EV_UNLOAD:
      state.wizard.reset();
      return 0;
    default:
      break;
  }
  if (message >= TESSALY_FIRST_DYNAMIC_MESSAGE) return OnNamedMessage(name, param1);
  return 0;
}

}  // namespace

}  // namespace tessaly::wiz

TESSALY_PLUGIN_ENTRY(info) {
  std::strncpy(info->id, tessaly::wiz::kPluginId, sizeof info->id - 1);
  info->requiredEngineVersion = TESSALY_ENGINE_VERSION;
  info->eventHandler = &tessaly::wiz::OnEvent;
}

// The wizard plug-in: its entry point and event handler. It shows its window unless the run is
// silent; then it answers every event as if it were not there, and never waits.
#include <windows.h>

#include <memory>
#include <string>

#include "tessaly/plugin.h"
#include "uiplugins/pages/Face.h"
#include "uiplugins/pages/Pages.h"
#include "uiplugins/wizard/Wizard.h"

extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace tessaly::wiz {

namespace {

constexpr char kPluginId[] = "Wizard";
constexpr char kConfigGroup[] = "Wizard";

HINSTANCE OwnModule() { return reinterpret_cast<HINSTANCE>(&__ImageBase); }

// The folder of this library: a licence file named without a folder lies beside it.
std::string OwnFolder() {
  char path[MAX_PATH] = {};
  const DWORD length = ::GetModuleFileNameA(OwnModule(), path, MAX_PATH);
  std::string folder(path, length);
  const size_t slash = folder.find_last_of("\\/");
  return slash == std::string::npos ? std::string(".") : folder.substr(0, slash);
}

class WizardFace : public pages::Face<WizardFace, Wizard> {
 public:
  std::unique_ptr<Wizard> Open() {
    return std::make_unique<Wizard>(OwnModule(), engine_,
                                    pages::ReadSettings(engine_, kConfigGroup, OwnFolder(), '\\'));
  }

  // The main package's folder holds the plug-ins below "plugins\<n>\" and the language files
  // below "lng\"; Windows finds the file whatever the case of its name.
  void LoadLanguage(const std::string& code) {
    Texts().LoadLanguage(OwnFolder() + "\\..\\..\\lng\\" + code + ".lng");
  }

  // The engine's own message boxes belong to the wizard's window while it is shown.
  tessaly_param_t ActiveWindow() {
    return view_ == nullptr ? 0 : reinterpret_cast<tessaly_param_t>(view_->Window());
  }
};

}  // namespace

}  // namespace tessaly::wiz

TESSALY_PLUGIN_ENTRY(info) {
  tessaly::pages::Describe(info, tessaly::wiz::kPluginId, &tessaly::wiz::WizardFace::Handler);
}

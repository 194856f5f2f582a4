// How a face (the terminal installer, the Windows wizard) answers the engine's events. Both show
// the installation the same way: a view opened on the first event that shows something, none in
// a silent run, the pages while the dialogs are shown, the progress and its questions while the
// installation runs, the finish page at the end. A face adds only how it opens its view and
// finds its language files.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "tessaly/plugin.h"
#include "uiplugins/pages/EngineLink.h"
#include "uiplugins/pages/Pages.h"

namespace tessaly::pages {

// A text passed as an event parameter or held in a record; empty for the address 0.
inline std::string TextAt(tessaly_param_t address) {
  return address == 0 ? std::string() : std::string(reinterpret_cast<const char*>(address));
}

// `View` draws the installation: RunPages() (false when the user cancelled), BeginInstallation(),
// OnFileItem(name), OnProgramRun(commandLine, message), OnProgress(file, total),
// ShowStatus(text) and HideStatus() (false when there is nowhere to show it), LanguageChanged(),
// AskVersionConflict(name) (a TESSALY_CONFLICT_... answer), AskReboot(), ShowFinish(succeeded).
//
// `Derived` supplies std::unique_ptr<View> Open(), the view of a run that is not silent (none
// where nobody could see it), and LoadLanguage(code), its texts in the language `code`. It may
// hide Close(), which lets the view go, and ActiveWindow(), the window that owns the engine's
// message boxes. The plug-in's entry point hands Derived::Handler to the engine (Describe).
template <class Derived, class View>
class Face {
 public:
  // The plug-in's event handler: one face for the life of the library.
  static tessaly_param_t TESSALY_CALL Handler(uint32_t message, const char* name, tessaly_param_t param1,
                                              tessaly_param_t param2) {
    static Derived face;
    return face.OnEvent(message, name, param1, param2);
  }

  tessaly_param_t OnEvent(uint32_t message, const char* name, tessaly_param_t param1,
                          tessaly_param_t param2) {
    Derived& face = static_cast<Derived&>(*this);
    switch (message) {
      case EV_SETSTARTUPINFO:
        engine_.Connect(*reinterpret_cast<const TessalyStartupInfo*>(param1));
        return 0;
      case EV_LANGUAGECHANGED:
        if (param1 != 0) face.LoadLanguage(TextAt(param1));
        if (view_ != nullptr) view_->LanguageChanged();
        return 0;
      case EV_SHOWDIALOGS:
        if (param1 == 0) {
          View* view = Shown();
          if (view != nullptr && !view->RunPages()) return 1;
        }
        return 0;
      case EV_BEFOREINSTALL:
        if (View* view = Shown()) view->BeginInstallation();
        return 0;
      case EV_BEFOREPROCESSITEM:
        OnItem(param1, param2);
        return 0;
      case EV_FILEINSTALLPROGRESS:
        if (View* view = Shown()) view->OnProgress(static_cast<int>(param1), static_cast<int>(param2));
        return 0;
      case EV_VERSIONCONFLICT:
        if (View* view = Shown()) return view->AskVersionConflict(TextAt(param1));
        return 0;  // the engine keeps its previous answer
      case EV_QUERYREBOOT:
        if (View* view = Shown()) {
          engine_.SetVariable("Reboot", view->AskReboot() ? "1" : "0");
          return 1;
        }
        return 0;
      case EV_FINISH:
        if (View* view = Shown()) view->ShowFinish(param1 != 0);
        face.Close();
        return 0;
      case EV_UNLOAD:
        face.Close();
        return 0;
      default:
        break;
    }
    if (message >= TESSALY_FIRST_DYNAMIC_MESSAGE) return OnNamedMessage(name, param1);
    return 0;
  }

  // The view lets go of what it draws on.
  void Close() { view_.reset(); }
  // No window of this face owns the engine's message boxes.
  tessaly_param_t ActiveWindow() { return 0; }

 protected:
  // The view, opened on the first event that shows something; none for a silent run.
  View* Shown() {
    if (!decided_) {
      decided_ = true;
      const std::string silent = engine_.Variable("SilentMode");
      if (silent.empty() || silent == "0") view_ = static_cast<Derived&>(*this).Open();
    }
    return view_.get();
  }

  EngineLink engine_;
  std::unique_ptr<View> view_;  // while a person is being shown the installation

 private:
  static bool IsItemOfKind(tessaly_param_t param, int kind) { return ((param >> 16) & 0xffff) == kind; }

  void OnItem(tessaly_param_t kindParam, tessaly_param_t record) {
    View* view = Shown();
    if (view == nullptr || record == 0) return;
    if (IsItemOfKind(kindParam, TESSALY_ITEM_FILES)) {
      const auto* file = reinterpret_cast<const TessalyFileItem*>(record);
      if (file->fileName != 0) view->OnFileItem(TextAt(file->fileName));
    } else if (IsItemOfKind(kindParam, TESSALY_ITEM_PROGRAM_RUNS)) {
      const auto* run = reinterpret_cast<const TessalyProgramRunItem*>(record);
      view->OnProgramRun(TextAt(run->cmdLine), TextAt(run->message));
    }
  }

  // The status-text messages go to the first plug-in that shows them.
  tessaly_param_t OnNamedMessage(const char* name, tessaly_param_t param1) {
    if (name == nullptr) return 0;
    if (SameText(name, TESSALY_MSG_SHOWSTATUSTEXT)) {
      View* view = Shown();
      return view != nullptr && view->ShowStatus(TextAt(param1)) ? 1 : 0;
    }
    if (SameText(name, TESSALY_MSG_HIDESTATUSTEXT)) {
      View* view = Shown();
      return view != nullptr && view->HideStatus() ? 1 : 0;
    }
    if (SameText(name, TESSALY_MSG_GETACTIVEWINDOW)) {
      return static_cast<Derived&>(*this).ActiveWindow();
    }
    return 0;
  }

  bool decided_ = false;  // whether to show has been decided
};

// Fills the plug-in's information record.
inline void Describe(TessalyPluginInfo* info, const char* id, TessalyEventHandler handler) {
  std::strncpy(info->id, id, sizeof info->id - 1);
  info->requiredEngineVersion = TESSALY_ENGINE_VERSION;
  info->eventHandler = handler;
}

}  // namespace tessaly::pages

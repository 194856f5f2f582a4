// The installer's pages as a Windows wizard: one window whose body changes from page to page,
// with Back, Next and Cancel below; then the progress page while the installation runs, its
// questions, and the finish page. What the pages ask and check comes from uiplugins/pages; this
// face only draws them and reports what the user did.
#pragma once

#include <windows.h>

#include <commctrl.h>

#include <string>
#include <vector>

#include "uiplugins/pages/EngineLink.h"
#include "uiplugins/pages/Pages.h"
#include "uiplugins/pages/Texts.h"

namespace tessaly::wiz {

using pages::EngineLink;
using pages::Text;

// The wizard's texts: "Wiz" names, the section "Wizard" of the language files.
pages::TextCatalog& Texts();

class Wizard {
 public:
  Wizard(HINSTANCE module, EngineLink& engine, pages::Settings settings);
  ~Wizard();
  Wizard(const Wizard&) = delete;
  Wizard& operator=(const Wizard&) = delete;

  // The pages; false when the user cancelled (nothing has been changed on the computer).
  bool RunPages();

  // The progress page and what arrives while the installation runs.
  void BeginInstallation();
  void OnFileItem(const std::string& targetName);
  void OnProgramRun(const std::string& commandLine, const std::string& message);
  void OnProgress(int filePercent, int totalPercent);
  // A status text below the progress; false while no window is shown.
  bool ShowStatus(const std::string& text);
  bool HideStatus();
  int AskVersionConflict(const std::string& fileName);  // a TESSALY_CONFLICT_... answer
  bool AskReboot();
  void ShowFinish(bool succeeded);
  // The language changed: the next page is drawn in it (fonts, code page, reading order).
  void LanguageChanged() { languageChanged_ = true; }

  // The window that owns the engine's message boxes; 0 while none is shown.
  HWND Window() const { return window_; }

  // The window procedure's work (public for the procedure's trampoline).
  LRESULT Handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

 private:
  using Choice = pages::Choice;
  enum class Mode { kPages, kInstalling, kConflict, kFinish };

  // The window and the parts every page shares.
  void Open();
  void AddFrame();
  void Close();
  void ApplyLanguage();
  void BeginPage(Text title, bool canGoBack, Text nextLabel);
  void ClearBody();
  HWND Add(const char* className, const std::string& text, DWORD style, int x, int y, int width,
           int height, int id = 0, DWORD exStyle = 0);
  HWND AddText(const std::string& text, int x, int y, int width, int height);
  void SetText(HWND control, const std::string& text, bool systemCodePage = false);
  std::string GetText(HWND control, bool systemCodePage = false);
  void Notice(const std::string& text);
  void AddListLine(const std::string& text);  // to list_
  void Say(HWND control, Text text) { SetText(control, Texts().Say(engine_, text)); }
  std::string Say(Text text) { return Texts().Say(engine_, text); }
  bool Ask(const std::string& title, const std::string& question, bool defaultYes);
  bool ConfirmCancel();

  // Messages until the user presses Back, Next or Cancel (asked to confirm).
  Choice WaitForButton();
  // The same, but Next only once `accepted()` takes what the page holds; until then each Next
  // shows the notice `refused` and puts the focus on `retry`.
  template <class Accepted>
  Choice WaitForAccepted(Accepted accepted, Text refused, HWND retry);
  // Messages until any of the buttons is pressed, Escape and closing the window included, without
  // a question (the finish page).
  void WaitForAnyButton();
  // Handles what is waiting without blocking (during the installation).
  void Pump();
  bool Dispatch(MSG& message);

  // The pages.
  Choice RunPage(pages::Page page);
  Choice LanguagePage();
  Choice WelcomePage();
  Choice LicensePage();
  Choice PasswordPage();
  Choice InstallTypePage();
  Choice FeaturesPage();
  Choice FolderPage();
  Choice SummaryPage();

  // What the controls of a page report while it is shown.
  void OnCommand(int id, int code, HWND control);
  void OnNotify(NMHDR* header);
  void SyncFeature(HTREEITEM item);
  void FillFeatures();
  void ShowFeatureDetails();
  void ShowFreeSpace();
  void Browse();
  void DrawProgress();

  HINSTANCE module_;
  EngineLink& engine_;
  pages::PageModel model_;
  HWND window_ = nullptr;
  HWND title_ = nullptr;
  HWND notice_ = nullptr;
  HWND back_ = nullptr;
  HWND next_ = nullptr;
  HWND cancel_ = nullptr;
  HWND topLine_ = nullptr;
  HWND bottomLine_ = nullptr;
  std::vector<HWND> body_;
  HFONT font_ = nullptr;
  HFONT bold_ = nullptr;
  bool wide_ = true;          // Unicode controls (Windows NT); ANSI ones on Windows 9x
  UINT codePage_ = CP_ACP;    // of the current language's texts
  bool rightToLeft_ = false;
  bool languageChanged_ = true;
  HANDLE activation_ = INVALID_HANDLE_VALUE;  // the manifest's visual styles
  ULONG_PTR activationCookie_ = 0;

  Mode mode_ = Mode::kPages;
  pages::Page page_ = pages::Page::kWelcome;
  Choice pressed_ = Choice::kNone;
  int conflictAnswer_ = 0;
  bool cancelled_ = false;
  bool canGoBack_ = false;
  bool installationCancelled_ = false;
  bool cancelAsked_ = false;  // Cancel pressed during the installation, not yet confirmed
  bool rebootAsked_ = false;
  bool rebootLater_ = false;

  // The controls of the page shown.
  HWND list_ = nullptr;
  HWND edit_ = nullptr;
  HWND check_ = nullptr;
  HWND tree_ = nullptr;
  HWND details_ = nullptr;
  HWND total_ = nullptr;
  HWND free_ = nullptr;
  HWND fileText_ = nullptr;
  HWND fileBar_ = nullptr;
  HWND totalBar_ = nullptr;
  HWND status_ = nullptr;
  HWND program_ = nullptr;
  HWND restartNow_ = nullptr;
  std::vector<pages::InstallType> types_;
  size_t chosenType_ = 0;
  std::vector<pages::Feature> features_;
  std::vector<HTREEITEM> items_;

  struct Progress {
    std::string file;
    std::string program;
    std::string status;
    int filePercent = 0;
    int totalPercent = 0;
  } progress_;
};

}  // namespace tessaly::wiz

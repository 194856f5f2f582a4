// The installer's pages and dialogs on the terminal: the wizard before the installation, the
// progress page while it runs with its questions, and the finish page.
#pragma once

#include <chrono>
#include <set>
#include <string>
#include <vector>

#include "uiplugins/pages/EngineLink.h"
#include "uiplugins/pages/Pages.h"
#include "uiplugins/pages/Texts.h"
#include "uiplugins/terminal/Terminal.h"

namespace tessaly::tui {

using pages::EngineLink;
using pages::Settings;
using pages::Text;

// The terminal's own texts: "Tui" names, the section "TerminalUI" of the language files.
pages::TextCatalog& Texts();
inline std::string Say(EngineLink& engine, Text text) { return Texts().Say(engine, text); }

using pages::Choice;

// A page as drawn: a title, its lines, a notice (refused change, wrong password) and the buttons,
// one of which has the focus.
struct Frame {
  std::string title;
  std::vector<ScreenLine> body;
  std::string notice;
  std::vector<std::string> buttons;
  std::vector<Choice> actions;  // one per button
  size_t focus = 0;
};

class Screens {
 public:
  Screens(EngineLink& engine, Terminal& terminal, Settings settings)
      : engine_(engine), terminal_(terminal), model_(engine, std::move(settings)) {}

  // The pages before the installation; false when the user cancelled (nothing has been changed on
  // the computer).
  bool RunPages();

  // The progress page and what arrives while the installation runs.
  void BeginInstallation();
  void OnFileItem(const std::string& targetName);
  void OnProgramRun(const std::string& commandLine, const std::string& message);
  void OnProgress(int filePercent, int totalPercent);
  // A status text below the progress; always shown (true).
  bool ShowStatus(const std::string& text);
  bool HideStatus();
  int AskVersionConflict(const std::string& fileName);  // a TESSALY_CONFLICT_... answer
  bool AskReboot();
  void ShowFinish(bool succeeded);
  // Every frame is drawn anew in the current language: nothing to redo.
  void LanguageChanged() {}

 private:
  Choice RunPage(pages::Page page);
  Choice LanguagePage();
  Choice WelcomePage();
  Choice LicensePage();
  Choice PasswordPage();
  Choice InstallTypePage();
  Choice FeaturesPage();
  Choice FolderPage();
  Choice SummaryPage();

  // Draws a frame with the application's title bar, the notice and the buttons.
  void Draw(const Frame& frame);
  // The lines of a text wrapped to the screen, each indented by `indent` blanks.
  std::vector<ScreenLine> Wrap(const std::string& text, size_t indent = 1,
                               LineStyle style = LineStyle::kNormal) const;
  size_t BodyRows() const;
  void AddWizardButtons(Frame& frame, Text nextLabel);
  // Moves the focus between buttons, or answers the button chosen; kNone while nothing is chosen.
  // Escape asks whether to cancel.
  Choice HandleButtonKey(const KeyPress& key, Frame& frame);
  bool Confirm(const std::string& title, const std::string& question, bool defaultYes,
               bool answerWhenGone);
  bool ConfirmCancel();
  void DrawProgress();
  void PollCancelDuringInstallation();
  std::string FeatureSizeText(const std::string& id);

  EngineLink& engine_;
  Terminal& terminal_;
  pages::PageModel model_;
  bool cancelled_ = false;
  bool canGoBack_ = false;
  bool installationCancelled_ = false;
  bool rebootLater_ = false;

  struct Progress {
    std::string file;
    std::string program;
    std::string status;
    int filePercent = 0;
    int totalPercent = 0;
    std::chrono::steady_clock::time_point lastDrawn{};
  } progress_;
};

}  // namespace tessaly::tui

// The installer's pages and dialogs on the terminal: the wizard before the installation, the
// progress page while it runs with its questions, and the finish page.
#pragma once

#include <chrono>
#include <set>
#include <string>
#include <vector>

#include "uiplugins/terminal/EngineLink.h"
#include "uiplugins/terminal/Terminal.h"
#include "uiplugins/terminal/Texts.h"

namespace tessaly::tui {

// The plug-in's configuration: group "TerminalUI" of its entry (or of its INI file).
struct Settings {
  std::set<std::string> hiddenPages;  // lower-case page names
  std::string licenseFile;            // host path, empty without a licence page
  std::string folderVariable = "InstallPath";
  std::string sizeGroup = "FeatureSizes";
  bool Hidden(const std::string& page) const { return hiddenPages.count(page) != 0; }
};

// What the user chose in one of the dialogs with buttons.
enum class Choice { kNext, kBack, kCancel, kSkip };  // kSkip: the page does not apply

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
      : engine_(engine), terminal_(terminal), settings_(std::move(settings)) {}

  // The wizard; false when the user cancelled (nothing has been changed on the computer).
  bool RunWizard();

  // The progress page and what arrives while the installation runs.
  void BeginInstallation();
  void OnFileItem(const std::string& targetName);
  void OnProgramRun(const std::string& commandLine, const std::string& message);
  void OnProgress(int filePercent, int totalPercent);
  void ShowStatus(const std::string& text);
  void HideStatus();
  int AskVersionConflict(const std::string& fileName);  // a TESSALY_CONFLICT_... answer
  bool AskReboot();
  void ShowFinish(bool succeeded);

 private:
  Choice RunPage(const std::string& name);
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
  enum class ButtonKey { kNone, kChosen, kCancelled };
  ButtonKey HandleButtonKey(const KeyPress& key, Frame& frame);
  bool Confirm(const std::string& title, const std::string& question, bool defaultYes,
               bool answerWhenGone);
  bool ConfirmCancel();
  std::string ActiveInstallType();
  // Makes the project's custom install type the active one, keeping every feature's selection, once
  // the user chose features by hand; nothing when there is no custom type or it is active already.
  void BecomeCustomInstallType();
  void DrawProgress();
  void PollCancelDuringInstallation();
  std::string FeatureSizeText(const std::string& id);
  uint64_t FeatureSize(const std::string& id);

  EngineLink& engine_;
  Terminal& terminal_;
  Settings settings_;
  bool cancelled_ = false;
  bool canGoBack_ = false;
  bool installationCancelled_ = false;
  bool rebootLater_ = false;
  bool licenseAccepted_ = false;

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

// Every text the terminal installer shows, by the name that translates it: a project variable of
// that name wins, then the key of that name in the section "TerminalUI" of the current language
// file, then the English text. The texts may refer to variables, such as %AppName%.
// docs/terminal-ui.md lists them.
#pragma once

#include <map>
#include <string>

namespace tessaly::tui {

// Only declared: Say takes it by reference, so its definition is not needed here.
class EngineLink;

// X(enumerator, variable, English text). A "\n" in a text starts a new line.
#define TESSALY_TUI_TEXTS(X)                                                                      \
  X(kTitle, "TuiTitle", "%AppName% Setup")                                                         \
  X(kBack, "TuiBack", "Back")                                                                      \
  X(kNext, "TuiNext", "Next")                                                                      \
  X(kCancel, "TuiCancel", "Cancel")                                                                \
  X(kInstall, "TuiInstall", "Install")                                                             \
  X(kFinish, "TuiFinish", "Finish")                                                                \
  X(kYes, "TuiYes", "Yes")                                                                         \
  X(kNo, "TuiNo", "No")                                                                            \
  X(kKeysHint, "TuiKeysHint", "Tab/arrows: move   Enter: choose   Esc: cancel")                   \
  X(kCancelQuestion, "TuiCancelQuestion", "Do you want to cancel the installation?")              \
  X(kLanguageTitle, "TuiLanguageTitle", "Language")                                                \
  X(kLanguageText, "TuiLanguageText", "Choose the language of the installation.")                 \
  X(kWelcomeTitle, "TuiWelcomeTitle", "Welcome")                                                   \
  X(kWelcomeText, "TuiWelcomeText",                                                                \
    "This program installs %AppName% on your computer.\\n\\nChoose Next to continue, or Cancel "   \
    "to leave without changing anything.")                                                         \
  X(kLicenseTitle, "TuiLicenseTitle", "Licence agreement")                                         \
  X(kLicenseText, "TuiLicenseText", "Read the agreement (arrows and page keys scroll it).")         \
  X(kLicenseAccept, "TuiLicenseAccept", "I accept the agreement (Space)")                          \
  X(kLicenseMustAccept, "TuiLicenseMustAccept", "Accept the agreement to continue.")               \
  X(kLicenseMissing, "TuiLicenseMissing", "The licence file cannot be read:")                      \
  X(kPasswordTitle, "TuiPasswordTitle", "Password")                                                \
  X(kPasswordText, "TuiPasswordText", "This installation is protected. Type its password.")        \
  X(kPasswordLabel, "TuiPasswordLabel", "Password:")                                               \
  X(kPasswordWrong, "TuiPasswordWrong", "The password is not correct. Try again.")                 \
  X(kTypeTitle, "TuiInstallTypeTitle", "Installation type")                                        \
  X(kTypeText, "TuiInstallTypeText", "Choose how to install %AppName% (Up/Down).")                 \
  X(kFeaturesTitle, "TuiFeaturesTitle", "Features")                                                \
  X(kFeaturesText, "TuiFeaturesText", "Space selects or deselects the highlighted feature.")       \
  X(kRequired, "TuiRequired", "(required)")                                                        \
  X(kRefused, "TuiRefused", "This choice cannot be changed.")                                      \
  X(kSpaceNeeded, "TuiSpaceNeeded", "Space needed:")                                               \
  X(kSpaceTotal, "TuiSpaceTotal", "Selected in total:")                                            \
  X(kFolderTitle, "TuiFolderTitle", "Installation folder")                                         \
  X(kFolderText, "TuiFolderText", "%AppName% will be installed in this folder. Type to change it.") \
  X(kFolderLabel, "TuiFolderLabel", "Folder:")                                                     \
  X(kFolderEmpty, "TuiFolderEmpty", "Give a folder.")                                              \
  X(kSummaryTitle, "TuiSummaryTitle", "Ready to install")                                          \
  X(kSummaryText, "TuiSummaryText", "Setup will install %AppName% with these choices:")            \
  X(kSummaryLanguage, "TuiSummaryLanguage", "Language:")                                           \
  X(kSummaryType, "TuiSummaryType", "Installation type:")                                          \
  X(kSummaryFeatures, "TuiSummaryFeatures", "Features:")                                           \
  X(kSummaryFolder, "TuiSummaryFolder", "Folder:")                                                 \
  X(kProgressTitle, "TuiProgressTitle", "Installing")                                              \
  X(kProgressFile, "TuiProgressFile", "File:")                                                     \
  X(kProgressTotal, "TuiProgressTotal", "Total:")                                                  \
  X(kProgressHint, "TuiProgressHint", "Esc: cancel the installation")                              \
  X(kProgramRun, "TuiProgramRun", "Running:")                                                      \
  X(kCancelling, "TuiCancelling", "Cancelling the installation...")                                \
  X(kConflictTitle, "TuiConflictTitle", "File conflict")                                           \
  X(kConflictText, "TuiConflictText",                                                              \
    "This computer already has the file %TuiConflictFile% in another version. What should setup " \
    "do?")                                                                                         \
  X(kConflictKeep, "TuiConflictKeep", "Keep the file on this computer")                            \
  X(kConflictReplace, "TuiConflictReplace", "Replace it")                                          \
  X(kConflictKeepAll, "TuiConflictKeepAll", "Keep all such files")                                 \
  X(kConflictReplaceAll, "TuiConflictReplaceAll", "Replace all such files")                        \
  X(kRebootTitle, "TuiRebootTitle", "Restart")                                                     \
  X(kRebootText, "TuiRebootText",                                                                  \
    "The computer must be restarted to complete the installation of %AppName%. Restart now?")     \
  X(kFinishTitle, "TuiFinishTitle", "Finished")                                                    \
  X(kFinishDone, "TuiFinishDone", "%AppName% has been installed.")                                 \
  X(kFinishFailed, "TuiFinishFailed",                                                              \
    "The installation did not complete. The changes it made have been undone.")                   \
  X(kFinishCancelled, "TuiFinishCancelled", "Setup was cancelled. Nothing was changed.")           \
  X(kFinishRebootLater, "TuiFinishRebootLater",                                                    \
    "Restart the computer later to complete the installation.")                                   \
  X(kFinishHint, "TuiFinishHint", "Press Enter to close.")

// Expanded from the same list as kTexts in Texts.cpp, so each enumerator's value is its row there:
// kTitle is 0 and is looked up as "TuiTitle", kBack is 1 and is looked up as "TuiBack". Adding a
// text takes one X line, and the enumerators and the table stay in step. A "\\n" in the list
// reaches the program as a backslash followed by an n, and Say turns it into a line break, just as
// it does for translations.
enum class Text {
// Each row contributes only its first argument, so the enumerators follow the order of the list.
#define TESSALY_TUI_ENUMERATOR(name, variable, english) name,
  TESSALY_TUI_TEXTS(TESSALY_TUI_ENUMERATOR)
#undef TESSALY_TUI_ENUMERATOR
};

// The section "TerminalUI" of the current language file, read again when the language changes.
// `languageFolder` is the host folder of the main package's language files.
void LoadLanguageTexts(const std::string& languageFolder, const std::string& code);

// The text in the current language, its variable references expanded, "\n" turned into line
// breaks.
std::string Say(EngineLink& engine, Text text);

}  // namespace tessaly::tui

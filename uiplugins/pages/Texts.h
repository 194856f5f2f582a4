// Every text the installer's pages show, by the name that translates it: a project variable of
// that name wins, then the key of that name in the face's own section of the current language
// file, then the face's English text. The texts may refer to variables, such as %AppName%.
//
// Both faces share the list below; each gives its texts names of its own (a prefix: "Tui" for the
// terminal, "Wiz" for the wizard, so "TuiNext" and "WizNext") and its own language section, and
// may word a text its own way (the terminal names keys, the wizard names buttons).
// docs/terminal-ui.md and docs/wizard.md list them.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessaly::pages {

class EngineLink;

// X(enumerator, name after the face's prefix, English text). A "\n" in a text starts a new line;
// "%@" stands for "%" and the face's prefix, so that a text can name a variable the face sets.
#define TESSALY_PAGE_TEXTS(X)                                                                      \
  X(kTitle, "Title", "%AppName% Setup")                                                            \
  X(kBack, "Back", "Back")                                                                         \
  X(kNext, "Next", "Next")                                                                         \
  X(kCancel, "Cancel", "Cancel")                                                                   \
  X(kInstall, "Install", "Install")                                                                \
  X(kFinish, "Finish", "Finish")                                                                   \
  X(kYes, "Yes", "Yes")                                                                            \
  X(kNo, "No", "No")                                                                               \
  X(kKeysHint, "KeysHint", "Tab/arrows: move   Enter: choose   Esc: cancel")                       \
  X(kCancelQuestion, "CancelQuestion", "Do you want to cancel the installation?")                  \
  X(kLanguageTitle, "LanguageTitle", "Language")                                                   \
  X(kLanguageText, "LanguageText", "Choose the language of the installation.")                     \
  X(kWelcomeTitle, "WelcomeTitle", "Welcome")                                                      \
  X(kWelcomeText, "WelcomeText",                                                                   \
    "This program installs %AppName% on your computer.\\n\\nChoose Next to continue, or Cancel "   \
    "to leave without changing anything.")                                                         \
  X(kLicenseTitle, "LicenseTitle", "Licence agreement")                                            \
  X(kLicenseText, "LicenseText", "Read the agreement (arrows and page keys scroll it).")           \
  X(kLicenseAccept, "LicenseAccept", "I accept the agreement (Space)")                             \
  X(kLicenseMustAccept, "LicenseMustAccept", "Accept the agreement to continue.")                  \
  X(kLicenseMissing, "LicenseMissing", "The licence file cannot be read:")                         \
  X(kPasswordTitle, "PasswordTitle", "Password")                                                   \
  X(kPasswordText, "PasswordText", "This installation is protected. Type its password.")           \
  X(kPasswordLabel, "PasswordLabel", "Password:")                                                  \
  X(kPasswordWrong, "PasswordWrong", "The password is not correct. Try again.")                    \
  X(kTypeTitle, "InstallTypeTitle", "Installation type")                                           \
  X(kTypeText, "InstallTypeText", "Choose how to install %AppName% (Up/Down).")                    \
  X(kFeaturesTitle, "FeaturesTitle", "Features")                                                   \
  X(kFeaturesText, "FeaturesText", "Space selects or deselects the highlighted feature.")          \
  X(kRequired, "Required", "(required)")                                                           \
  X(kRefused, "Refused", "This choice cannot be changed.")                                         \
  X(kSpaceNeeded, "SpaceNeeded", "Space needed:")                                                  \
  X(kSpaceTotal, "SpaceTotal", "Selected in total:")                                               \
  X(kSpaceFree, "SpaceFree", "Free on the drive:")                                                 \
  X(kFolderTitle, "FolderTitle", "Installation folder")                                            \
  X(kFolderText, "FolderText", "%AppName% will be installed in this folder. Type to change it.")   \
  X(kFolderLabel, "FolderLabel", "Folder:")                                                        \
  X(kFolderEmpty, "FolderEmpty", "Give a folder.")                                                 \
  X(kBrowse, "Browse", "Browse...")                                                                \
  X(kBrowseText, "BrowseText", "Choose the folder to install %AppName% in.")                       \
  X(kSummaryTitle, "SummaryTitle", "Ready to install")                                             \
  X(kSummaryText, "SummaryText", "Setup will install %AppName% with these choices:")               \
  X(kSummaryLanguage, "SummaryLanguage", "Language:")                                              \
  X(kSummaryType, "SummaryType", "Installation type:")                                             \
  X(kSummaryFeatures, "SummaryFeatures", "Features:")                                              \
  X(kSummaryFolder, "SummaryFolder", "Folder:")                                                    \
  X(kProgressTitle, "ProgressTitle", "Installing")                                                 \
  X(kProgressFile, "ProgressFile", "File:")                                                        \
  X(kProgressTotal, "ProgressTotal", "Total:")                                                     \
  X(kProgressHint, "ProgressHint", "Esc: cancel the installation")                                 \
  X(kProgramRun, "ProgramRun", "Running:")                                                         \
  X(kCancelling, "Cancelling", "Cancelling the installation...")                                   \
  X(kConflictTitle, "ConflictTitle", "File conflict")                                              \
  X(kConflictText, "ConflictText",                                                                 \
    "This computer already has the file %@ConflictFile% in another version. What should setup "    \
    "do?")                                                                                         \
  X(kConflictKeep, "ConflictKeep", "Keep the file on this computer")                               \
  X(kConflictReplace, "ConflictReplace", "Replace it")                                             \
  X(kConflictKeepAll, "ConflictKeepAll", "Keep all such files")                                    \
  X(kConflictReplaceAll, "ConflictReplaceAll", "Replace all such files")                           \
  X(kRebootTitle, "RebootTitle", "Restart")                                                        \
  X(kRebootText, "RebootText",                                                                     \
    "The computer must be restarted to complete the installation of %AppName%. Restart now?")     \
  X(kRestartNow, "RestartNow", "Restart now")                                                     \
  X(kRestartLater, "RestartLater", "Restart later")                                                 \
  X(kFinishTitle, "FinishTitle", "Finished")                                                       \
  X(kFinishDone, "FinishDone", "%AppName% has been installed.")                                    \
  X(kFinishFailed, "FinishFailed",                                                                 \
    "The installation did not complete. The changes it made have been undone.")                   \
  X(kFinishCancelled, "FinishCancelled", "Setup was cancelled. Nothing was changed.")              \
  X(kFinishRebootLater, "FinishRebootLater",                                                       \
    "Restart the computer later to complete the installation.")                                   \
  X(kFinishHint, "FinishHint", "Press Enter to close.")

enum class Text {
#define TESSALY_PAGE_TEXT_ENUMERATOR(name, suffix, english) name,
  TESSALY_PAGE_TEXTS(TESSALY_PAGE_TEXT_ENUMERATOR)
#undef TESSALY_PAGE_TEXT_ENUMERATOR
};

// The translations of one section of a language file (an INI file), by upper-case key. Lines
// that are neither a section, a key=value pair nor a comment are ignored.
std::map<std::string, std::string> ParseLanguageSection(std::string_view content,
                                                        std::string_view section);

// The texts of one face.
class TextCatalog {
 public:
  // `prefix` comes before every text's name ("Tui"); `section` is the face's section of the
  // language files; `wording` replaces the English of some texts.
  TextCatalog(std::string prefix, std::string section,
              std::vector<std::pair<Text, const char*>> wording = {});

  // The section of the language file at `path` (a host path), read again when the language
  // changes. A file that cannot be read leaves the English texts.
  void LoadLanguage(const std::string& path);
  // The text in the current language, its variable references expanded, "\n" turned into line
  // breaks.
  std::string Say(EngineLink& engine, Text text) const;
  // The name of a text for this face ("TuiNext"); also the name of a variable the face sets.
  std::string Name(Text text) const;
  std::string Name(std::string_view suffix) const { return prefix_ + std::string(suffix); }
  // A setting given like a text but outside the list (the face's "RightToLeft"): the variable of
  // its name, else the key of the current language file, else the empty text.
  std::string Setting(EngineLink& engine, std::string_view suffix) const;

 private:
  std::string prefix_;
  std::string section_;
  std::map<Text, std::string> wording_;
  std::map<std::string, std::string> translations_;
};

}  // namespace tessaly::pages

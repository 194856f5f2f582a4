// The installer's pages, drawn by two faces (the terminal installer and the Windows wizard): their
// order, when a page has nothing to ask and is left out, what each one checks before the user may
// go on, and which commands each sends to the engine. A face draws a page and reports what the
// user did; everything decided about it is decided here, once.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "uiplugins/pages/EngineLink.h"
#include "uiplugins/pages/Texts.h"

namespace tessaly::pages {

// The pages before the installation, in their order.
enum class Page { kLanguage, kWelcome, kLicense, kPassword, kInstallType, kFeatures, kFolder, kSummary };
inline constexpr std::array<Page, 8> kPageOrder = {
    Page::kLanguage,    Page::kWelcome,  Page::kLicense, Page::kPassword,
    Page::kInstallType, Page::kFeatures, Page::kFolder,  Page::kSummary};

// The name by which the configuration hides a page ("license"); "finish" names the finish page.
const char* PageName(Page page);

// The plug-in's configuration: one group of its entry (or of its INI file).
struct Settings {
  std::set<std::string> hiddenPages;  // lower-case page names
  std::string licenseFile;            // host path, empty without a licence page
  std::string folderVariable = "InstallPath";
  std::string sizeGroup = "FeatureSizes";
  bool Hidden(const std::string& page) const { return hiddenPages.count(page) != 0; }
};

// The parameters "HidePages", "LicenseFile", "FolderVariable" and "SizeGroup" of `group`. A licence
// file named without a folder lies in `ownFolder`, the plug-in's own folder on the host; `slash`
// is the host's folder separator.
Settings ReadSettings(EngineLink& engine, const std::string& group, const std::string& ownFolder,
                      char slash);

// Where the user is among the pages: forward through the pages in order, back to the page shown
// before. Whether a page applies is asked when it is reached, since what the user chose on the
// pages before may change it.
class PageFlow {
 public:
  bool Done() const { return index_ >= kPageOrder.size(); }
  Page Current() const { return kPageOrder[index_]; }
  bool CanGoBack() const { return !shown_.empty(); }
  // The current page was shown and the user went on.
  void Next() {
    shown_.push_back(index_);
    ++index_;
  }
  // The current page has nothing to ask.
  void Skip() { ++index_; }
  void Back() {
    if (shown_.empty()) return;
    index_ = shown_.back();
    shown_.pop_back();
  }

 private:
  size_t index_ = 0;
  std::vector<size_t> shown_;
};

// What the user chose on a page: go on, go back, or cancel the installation; kNone while nothing is
// chosen, and from a page that finds nothing to ask.
enum class Choice { kNone, kNext, kBack, kCancel };

// What the engine reports a feature's state as after a change, and whether it took the change.
struct FeatureChange {
  bool refused = false;
  int state = 0;  // TESSALY_FEATURE_...
};

// One line of the summary: its label and the value.
struct SummaryLine {
  Text label;
  std::string value;
};

// The four answers to a version conflict, in the order they are offered.
inline constexpr std::array<std::pair<Text, int>, 4> kConflictAnswers = {{
    {Text::kConflictKeep, TESSALY_CONFLICT_KEEP},
    {Text::kConflictReplace, TESSALY_CONFLICT_OVERWRITE},
    {Text::kConflictKeepAll, TESSALY_CONFLICT_KEEP_ALL},
    {Text::kConflictReplaceAll, TESSALY_CONFLICT_OVERWRITE_ALL},
}};

class PageModel {
 public:
  PageModel(EngineLink& engine, Settings settings)
      : engine_(engine), settings_(std::move(settings)) {}

  const Settings& settings() const { return settings_; }

  // The page has something to ask and is not hidden.
  bool Applies(Page page);

  // Language: the offered languages, the current one's place among them, and the choice (sent
  // only when it changes the language).
  std::vector<Language> Languages() { return engine_.Languages(); }
  std::string CurrentLanguageCode();
  size_t CurrentLanguage(const std::vector<Language>& languages);
  void ChooseLanguage(const std::string& code);

  // Licence: its text (carriage returns removed), or nothing when the file cannot be read. The
  // user may go on only once the agreement is accepted.
  std::optional<std::string> LicenseText() const;
  bool licenseAccepted = false;

  // Password: true when the engine takes it; a wrong one is asked again.
  bool SubmitPassword(const std::string& password);

  // Installation type: the types, the active one's place, and a choice (false when refused).
  std::vector<InstallType> InstallTypes() { return engine_.InstallTypes(); }
  std::string ActiveInstallType();
  size_t ActiveInstallTypeIndex(const std::vector<InstallType>& types);
  bool ChooseInstallType(const std::string& id);

  // Features: the tree, each feature's state and the bytes it needs, and a change of its state.
  std::vector<Feature> Features() { return engine_.Features(); }
  int FeatureState(const std::string& id) { return engine_.FeatureState(id); }
  uint64_t FeatureSize(const std::string& id);
  uint64_t SelectedSize(const std::vector<Feature>& features);
  // Selects an unselected feature, deselects a selected one. A change the engine takes makes the
  // project's custom install type the active one.
  FeatureChange ToggleFeature(const std::string& id);
  FeatureChange SetFeature(const std::string& id, bool select);

  // Folder: the folder as the user first sees it, and the folder the user leaves the page with.
  // An empty folder is refused; an unchanged one keeps its variable references, as a silent run
  // has them.
  std::string InitialFolder();
  bool SubmitFolder(std::string folder);

  // Summary: the choices made, in the order shown.
  std::vector<SummaryLine> Summary();

 private:
  void BecomeCustomInstallType();

  EngineLink& engine_;
  Settings settings_;
  std::string initialFolder_;
};

// Shows the pages that apply, in their order: `show(page, canGoBack)` draws one and answers what
// the user chose there. False when the user cancelled.
template <class ShowPage>
bool WalkPages(PageModel& model, ShowPage show) {
  PageFlow flow;
  while (!flow.Done()) {
    const Page page = flow.Current();
    switch (model.Applies(page) ? show(page, flow.CanGoBack()) : Choice::kNone) {
      case Choice::kCancel: return false;
      case Choice::kNone: flow.Skip(); break;
      case Choice::kNext: flow.Next(); break;
      case Choice::kBack: flow.Back(); break;
    }
  }
  return true;
}

// A size for people: bytes, KB or MB.
std::string SizeText(uint64_t bytes);

// The bytes of a file (a host path); false when it cannot be read.
bool ReadWholeFile(const std::string& path, std::string& content);

// Case-insensitive comparison of codes and IDs.
bool SameText(const std::string& a, const std::string& b);

}  // namespace tessaly::pages

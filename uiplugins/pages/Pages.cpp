/*
 * Turns the plug-in's parameters into page settings and answers, for each page before the
 * installation, whether it applies and which engine commands it sends. ReadSettings builds a
 * Settings from one group. PageModel holds that Settings and an EngineLink reference, sends each
 * choice through engine_.Send, and reads state back through ActiveInstallType, FeatureState and
 * project variables. SetFeature leads into BecomeCustomInstallType. SubmitFolder compares against
 * the string that InitialFolder stored, so InitialFolder must run first on the folder page.
 * Helpers for case-insensitive matching, size wording and whole-file reading serve this file and
 * the text catalog.
 */
#include "uiplugins/pages/Pages.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace tessaly::pages {

namespace {

// Passes the string's character data to the engine as a parameter; the pointer stays valid only
// while `text` lives unchanged, so it suits a Send made within the same call.
tessaly_param_t AsParam(const std::string& text) {
  return reinterpret_cast<tessaly_param_t>(text.c_str());
}

// Goes through std::tolower byte by byte; the cast to unsigned char keeps bytes above 127 a valid
// argument.
std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Strips any character of `blanks` from both ends, and a text made only of them gives the empty
// string: " \tfolder " with " \t" gives "folder".
std::string Trim(const std::string& text, const char* blanks) {
  const size_t first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) + 1 - first);
}

}  // namespace

// The four-iterator std::equal returns false at once for unequal lengths; otherwise each byte pair
// is compared after tolower, so "enu" equals "ENU".
bool SameText(const std::string& a, const std::string& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

// These names must match the lower-cased HidePages entries, since Applies looks them up in
// Settings::hiddenPages; the empty string is reached only for a value outside the enumerators.
const char* PageName(Page page) {
  switch (page) {
    case Page::kLanguage: return "language";
    case Page::kWelcome: return "welcome";
    case Page::kLicense: return "license";
    case Page::kPassword: return "password";
    case Page::kInstallType: return "installtype";
    case Page::kFeatures: return "features";
    case Page::kFolder: return "folder";
    case Page::kSummary: return "summary";
  }
  return "";
}

Settings ReadSettings(EngineLink& engine, const std::string& group, const std::string& ownFolder,
                      char slash) {
  Settings settings;
  const std::string hidden = engine.Param(group, "HidePages");
  // Splits at commas; `start <= size` lets the piece after the last comma be read, and empty
  // pieces, as in "license,,folder" or a trailing comma, are dropped. " License , FOLDER" yields
  // {"license", "folder"}.
  for (size_t start = 0; start <= hidden.size();) {
    size_t comma = hidden.find(',', start);
    if (comma == std::string::npos) comma = hidden.size();
    const std::string page = Trim(hidden.substr(start, comma - start), " \t");
    if (!page.empty()) settings.hiddenPages.insert(Lower(page));
    start = comma + 1;
  }
  // The name is expanded first so it may refer to variables; both separator kinds are then turned
  // into the host's `slash`.
  std::string license = engine.Expand(engine.Param(group, "LicenseFile"));
  if (!license.empty()) {
    for (char& c : license) {
      if (c == '\\' || c == '/') c = slash;
    }
    // A path that starts with the separator, or has a drive colon as its second character
    // ("C:..."), is kept as it is; any other, such as "docs/eula.txt", is joined to ownFolder.
    const bool absolute = license[0] == slash || (license.size() > 1 && license[1] == ':');
    settings.licenseFile = absolute ? license : ownFolder + slash + license;
  }
  // A missing entry keeps the Settings default, which is passed as the fallback.
  settings.folderVariable = engine.Param(group, "FolderVariable", settings.folderVariable);
  settings.sizeGroup = engine.Param(group, "SizeGroup", settings.sizeGroup);
  return settings;
}

// A page named in HidePages is left out before any engine query. The rest apply only with
// something to offer, such as two or more languages or install types.
bool PageModel::Applies(Page page) {
  if (settings_.Hidden(PageName(page))) return false;
  switch (page) {
    case Page::kLanguage: return engine_.Languages().size() >= 2;
    case Page::kLicense: return !settings_.licenseFile.empty();
    // The empty password passes exactly when the installation has none.
    case Page::kPassword: return engine_.Send(CM_ISPASSWORDVALID) != 0;
    case Page::kInstallType: return engine_.InstallTypes().size() >= 2;
    case Page::kFeatures: return !engine_.Features().empty();
    // A project that does not name its folder in the variable has nothing to offer here.
    case Page::kFolder: return !engine_.Variable(settings_.folderVariable).empty();
    case Page::kWelcome:
    case Page::kSummary: return true;
  }
  return false;
}

// Until the user or the engine picks a language, the run speaks English.
std::string PageModel::CurrentLanguageCode() {
  std::string current = engine_.Variable("LangID");
  return current.empty() ? "ENU" : current;
}

// Returns the index of the last language whose code matches, ignoring case; with no match or an
// empty list it returns 0.
size_t PageModel::CurrentLanguage(const std::vector<Language>& languages) {
  const std::string current = CurrentLanguageCode();
  size_t chosen = 0;
  for (size_t i = 0; i < languages.size(); ++i) {
    if (SameText(languages[i].code, current)) chosen = i;
  }
  return chosen;
}

void PageModel::ChooseLanguage(const std::string& code) {
  if (!SameText(code, CurrentLanguageCode())) engine_.Send(CM_SETLANGUAGE, AsParam(code));
}

std::optional<std::string> PageModel::LicenseText() const {
  std::string licence;
  if (!ReadWholeFile(settings_.licenseFile, licence)) return std::nullopt;
  // Removing every carriage return turns CR LF line ends into plain LF.
  licence.erase(std::remove(licence.begin(), licence.end(), '\r'), licence.end());
  return licence;
}

bool PageModel::SubmitPassword(const std::string& password) {
  // The engine answers 0 when it takes the password, and any other value when it does not.
  return engine_.Send(CM_SETPASSWORD, AsParam(password)) == 0;
}

std::string PageModel::ActiveInstallType() {
  // The engine evaluates the expression and returns a block holding the type's ID, or 0, which
  // gives the empty ID; the text is copied out before CM_FREEMEM gives the block back.
  const auto block =
      engine_.Send(CM_CALCEXPRESSION, reinterpret_cast<tessaly_param_t>("ActiveInstallType"));
  if (block == 0) return {};
  std::string id = reinterpret_cast<const char*>(block);
  engine_.Send(CM_FREEMEM, block);
  return id;
}

// As with languages, the last matching type wins, and 0 is the answer when none matches.
size_t PageModel::ActiveInstallTypeIndex(const std::vector<InstallType>& types) {
  const std::string active = ActiveInstallType();
  size_t chosen = 0;
  for (size_t i = 0; i < types.size(); ++i) {
    if (SameText(types[i].id, active)) chosen = i;
  }
  return chosen;
}

bool PageModel::ChooseInstallType(const std::string& id) {
  return engine_.Send(CM_SETINSTALLTYPE, AsParam(id)) == 0;
}

// Reads the byte count from the SizeGroup entry named by the feature's ID. An empty entry gives 0,
// and so does any character other than a digit, as in "12 MB" or "-5".
uint64_t PageModel::FeatureSize(const std::string& id) {
  const std::string value = engine_.Param(settings_.sizeGroup, id);
  uint64_t size = 0;
  for (const char c : value) {
    if (c < '0' || c > '9') return 0;
    // (UINT64_MAX - 9) / 10 is the largest size for which size * 10 + 9 cannot wrap.
    if (size > (UINT64_MAX - 9) / 10) return 0;  // no feature is that large: the entry is wrong
    size = size * 10 + static_cast<uint64_t>(c - '0');
  }
  return size;
}

uint64_t PageModel::SelectedSize(const std::vector<Feature>& features) {
  uint64_t total = 0;
  for (const Feature& feature : features) {
    // Every state other than TESSALY_FEATURE_UNSELECTED counts toward the total.
    if (FeatureState(feature.id) != TESSALY_FEATURE_UNSELECTED) total += FeatureSize(feature.id);
  }
  return total;
}

FeatureChange PageModel::SetFeature(const std::string& id, bool select) {
  // A state of 0 asks the engine to deselect the feature.
  const tessaly_param_t answer =
      engine_.Send(CM_SETFEATURESTATE, AsParam(id), select ? TESSALY_FEATURE_SELECTED : 0);
  FeatureChange change;
  // The state is read back instead of being assumed from the request.
  change.state = FeatureState(id);
  // A required feature stays selected even where the engine reports no refusal.
  const bool selected = change.state != TESSALY_FEATURE_UNSELECTED;
  // Refused when the engine answered non-zero or the state read back differs from the request:
  // deselecting a feature that stays selected gives refused true with a selected state.
  change.refused = answer != 0 || selected != select;
  // Only a change the engine accepted switches to the custom type.
  if (!change.refused) BecomeCustomInstallType();
  return change;
}

// Features chosen by hand make the project's custom install type the active one, as the type page
// and the summary then show; nothing when there is no custom type or it is active already.
void PageModel::BecomeCustomInstallType() {
  // The first type flagged custom decides: if it is already active nothing happens; otherwise it
  // is tried once, and the loop ends either way.
  const std::string active = ActiveInstallType();
  for (const InstallType& type : engine_.InstallTypes()) {
    if (!type.custom) continue;
    if (SameText(type.id, active)) return;
    // Choosing a type selects its features: note the selection first and put it back after, from
    // the top of the tree down, so that each sub-feature ends with its own state.
    const std::vector<Feature> features = engine_.Features();
    std::vector<int> states;
    states.reserve(features.size());
    for (const Feature& feature : features) states.push_back(engine_.FeatureState(feature.id));
    // When the engine refuses the custom type, the function returns before restoring anything.
    if (engine_.Send(CM_SETINSTALLTYPE, AsParam(type.id)) != 0) return;
    for (size_t i = 0; i < features.size(); ++i) {
      const bool selected = states[i] != TESSALY_FEATURE_UNSELECTED;
      engine_.Send(CM_SETFEATURESTATE, AsParam(features[i].id), selected ? TESSALY_FEATURE_SELECTED : 0);
    }
    return;
  }
}

FeatureChange PageModel::ToggleFeature(const std::string& id) {
  return SetFeature(id, FeatureState(id) == TESSALY_FEATURE_UNSELECTED);
}

std::string PageModel::InitialFolder() {
  // Stored so SubmitFolder can tell whether the user changed the folder; without this call first,
  // every non-empty folder counts as changed.
  initialFolder_ = engine_.Expand("%" + settings_.folderVariable + "%");
  return initialFolder_;
}

bool PageModel::SubmitFolder(std::string folder) {
  // Only spaces are trimmed, and an entry made only of spaces becomes empty and is refused.
  folder = Trim(folder, " ");
  if (folder.empty()) return false;
  // An unchanged folder leaves the variable as the project wrote it, with its references
  // unexpanded.
  if (folder != initialFolder_) engine_.SetVariable(settings_.folderVariable, folder);
  return true;
}

std::vector<SummaryLine> PageModel::Summary() {
  std::vector<SummaryLine> lines;
  // A label whose value is empty adds no line, so no selected features means no features line.
  const auto add = [&](Text label, const std::string& value) {
    if (!value.empty()) lines.push_back({label, value});
  };
  const std::vector<Language> languages = engine_.Languages();
  // The language line appears only when there was a language to choose.
  if (languages.size() > 1) {
    const std::string code = CurrentLanguageCode();
    for (const Language& language : languages) {
      if (SameText(language.code, code)) add(Text::kSummaryLanguage, language.name);
    }
  }
  const std::string activeType = ActiveInstallType();
  for (const InstallType& type : engine_.InstallTypes()) {
    if (SameText(type.id, activeType)) add(Text::kSummaryType, type.name);
  }
  std::string chosen;
  for (const Feature& feature : engine_.Features()) {
    if (FeatureState(feature.id) == TESSALY_FEATURE_UNSELECTED) continue;
    // The names of the chosen features are joined with ", ", as in "Core, Docs".
    chosen += (chosen.empty() ? "" : ", ") + feature.name;
  }
  add(Text::kSummaryFeatures, chosen);
  // Follows the folder page's test in Applies: no line when the page is hidden or its variable is
  // empty.
  if (!settings_.Hidden("folder") && !engine_.Variable(settings_.folderVariable).empty()) {
    add(Text::kSummaryFolder, engine_.Expand("%" + settings_.folderVariable + "%"));
  }
  return lines;
}

std::string SizeText(uint64_t bytes) {
  constexpr uint64_t kKilo = 1024;
  char text[48];
  if (bytes < kKilo) {
    std::snprintf(text, sizeof text, "%llu B", static_cast<unsigned long long>(bytes));
  } else if (bytes < kKilo * kKilo) {
    std::snprintf(text, sizeof text, "%llu KB", static_cast<unsigned long long>((bytes + kKilo - 1) / kKilo));
  } else {
    std::snprintf(text, sizeof text, "%.1f MB",
                  static_cast<double>(bytes) / static_cast<double>(kKilo * kKilo));
  }
  return text;
}

// Clearing first means a missing path or a failed open leaves `content` empty. The file is read in
// binary 4096-byte blocks, and a read error still returns false after partial data.
bool ReadWholeFile(const std::string& path, std::string& content) {
  content.clear();
  if (path.empty()) return false;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  char buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) content.append(buffer, got);
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  return !failed;
}

}  // namespace tessaly::pages

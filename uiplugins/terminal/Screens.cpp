#include "uiplugins/terminal/Screens.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <sstream>

namespace tessaly::tui {

namespace {

using Clock = std::chrono::steady_clock;

// The wizard's pages in their order; the configuration hides them by these names.
constexpr std::array<const char*, 8> kWizardPages = {
    "language", "welcome", "license", "password", "installtype", "features", "folder", "summary"};

// The progress page is drawn at most this often; the installation reports far more often.
constexpr auto kProgressRedrawInterval = std::chrono::milliseconds(50);

tessaly_param_t AsParam(const std::string& text) {
  return reinterpret_cast<tessaly_param_t>(text.c_str());
}

bool SameText(const std::string& a, const std::string& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

// A typed character for an 8-bit text field: ASCII as it is, and the two-byte UTF-8 forms of the
// Latin-1 letters as their single byte; `pending` holds a lead byte between the two keys.
void AppendTyped(std::string& field, char typed, char& pending) {
  const auto byte = static_cast<unsigned char>(typed);
  if (byte < 0x80) {
    field += typed;
    pending = 0;
  } else if (byte == 0xc2 || byte == 0xc3) {
    pending = typed;
  } else if (pending != 0 && (byte & 0xc0) == 0x80) {
    field += static_cast<char>(((static_cast<unsigned char>(pending) & 0x03) << 6) | (byte & 0x3f));
    pending = 0;
  } else {
    pending = 0;
  }
}

std::string SizeText(uint64_t bytes) {
  constexpr uint64_t kKilo = 1024;
  std::ostringstream out;
  if (bytes < kKilo) {
    out << bytes << " B";
  } else if (bytes < kKilo * kKilo) {
    out << (bytes + kKilo - 1) / kKilo << " KB";
  } else {
    out.precision(1);
    out << std::fixed << static_cast<double>(bytes) / static_cast<double>(kKilo * kKilo) << " MB";
  }
  return out.str();
}

std::string Bar(int percent, size_t width) {
  percent = std::clamp(percent, 0, 100);
  const size_t inside = width > 8 ? width - 8 : 2;
  const size_t done = inside * static_cast<size_t>(percent) / 100;
  std::string bar = " [" + std::string(done, '#') + std::string(inside - done, '-') + "] ";
  const std::string number = std::to_string(percent) + "%";
  return bar + std::string(number.size() < 4 ? 4 - number.size() : 0, ' ') + number;
}

// The end of a long path, which tells the file apart better than its start.
std::string TailOf(const std::string& text, size_t width) {
  if (text.size() <= width || width < 4) return text;
  return "..." + text.substr(text.size() - (width - 3));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Drawing

size_t Screens::BodyRows() const { return static_cast<size_t>(std::max(terminal_.Rows() - 5, 3)); }

std::vector<ScreenLine> Screens::Wrap(const std::string& text, size_t indent,
                                      LineStyle style) const {
  const size_t width = std::max<size_t>(static_cast<size_t>(terminal_.Columns()) - indent - 1, 10);
  std::vector<ScreenLine> lines;
  std::istringstream paragraphs(text);
  std::string paragraph;
  while (std::getline(paragraphs, paragraph)) {
    std::string line;
    std::istringstream words(paragraph);
    std::string word;
    while (words >> word) {
      while (word.size() > width) {  // a word wider than the screen is broken anywhere
        if (!line.empty()) lines.push_back({std::string(indent, ' ') + line, style});
        lines.push_back({std::string(indent, ' ') + word.substr(0, width), style});
        word.erase(0, width);
        line.clear();
      }
      if (!line.empty() && line.size() + 1 + word.size() > width) {
        lines.push_back({std::string(indent, ' ') + line, style});
        line.clear();
      }
      line += (line.empty() ? "" : " ") + word;
    }
    lines.push_back({std::string(indent, ' ') + line, style});
  }
  return lines;
}

void Screens::Draw(const Frame& frame) {
  std::vector<ScreenLine> lines;
  lines.push_back({" " + Say(engine_, Text::kTitle) + " - " + frame.title, LineStyle::kTitle});
  lines.push_back({});
  const size_t bodyRows = BodyRows();
  for (size_t i = 0; i < bodyRows; ++i) {
    lines.push_back(i < frame.body.size() ? frame.body[i] : ScreenLine{});
  }
  lines.push_back({frame.notice.empty() ? std::string() : " " + frame.notice,
                   LineStyle::kEmphasis});
  std::string buttons = " ";
  for (size_t i = 0; i < frame.buttons.size(); ++i) {
    buttons += i == frame.focus ? "[>" + frame.buttons[i] + "<]  " : "[ " + frame.buttons[i] + " ]  ";
  }
  lines.push_back({buttons});
  lines.push_back({" " + Say(engine_, Text::kKeysHint)});
  terminal_.Draw(lines);
}

// ---------------------------------------------------------------------------------------------
// Buttons and questions

void Screens::AddWizardButtons(Frame& frame, Text nextLabel) {
  frame.buttons.clear();
  frame.actions.clear();
  if (canGoBack_) {
    frame.buttons.push_back(Say(engine_, Text::kBack));
    frame.actions.push_back(Choice::kBack);
  }
  frame.focus = frame.buttons.size();  // the default: forward
  frame.buttons.push_back(Say(engine_, nextLabel));
  frame.actions.push_back(Choice::kNext);
  frame.buttons.push_back(Say(engine_, Text::kCancel));
  frame.actions.push_back(Choice::kCancel);
}

Screens::ButtonKey Screens::HandleButtonKey(const KeyPress& key, Frame& frame) {
  const size_t count = frame.buttons.size();
  if (count == 0) return ButtonKey::kNone;
  switch (key.key) {
    case Key::kTab:
    case Key::kRight: frame.focus = (frame.focus + 1) % count; break;
    case Key::kBackTab:
    case Key::kLeft: frame.focus = (frame.focus + count - 1) % count; break;
    case Key::kEnter:
      if (frame.actions[frame.focus] == Choice::kCancel) {
        return ConfirmCancel() ? ButtonKey::kCancelled : ButtonKey::kNone;
      }
      return ButtonKey::kChosen;
    case Key::kEscape: return ConfirmCancel() ? ButtonKey::kCancelled : ButtonKey::kNone;
    default: break;
  }
  return ButtonKey::kNone;
}

bool Screens::Confirm(const std::string& title, const std::string& question, bool defaultYes,
                      bool answerWhenGone) {
  Frame frame;
  frame.title = title;
  frame.body = Wrap(question);
  frame.buttons = {Say(engine_, Text::kYes), Say(engine_, Text::kNo)};
  frame.focus = defaultYes ? 0 : 1;
  const auto initial = [](const std::string& label) {
    return label.empty() ? 0 : std::tolower(static_cast<unsigned char>(label[0]));
  };
  for (;;) {
    if (terminal_.Gone()) return answerWhenGone;
    Draw(frame);
    const KeyPress key = terminal_.ReadKey(-1);
    switch (key.key) {
      case Key::kTab:
      case Key::kBackTab:
      case Key::kLeft:
      case Key::kRight: frame.focus = 1 - frame.focus; break;
      case Key::kEnter: return frame.focus == 0;
      case Key::kEscape:
        if (terminal_.Gone()) return answerWhenGone;
        return false;
      case Key::kChar: {
        const int typed = std::tolower(static_cast<unsigned char>(key.text));
        if (typed == 'y' || typed == initial(frame.buttons[0])) return true;
        if (typed == 'n' || typed == initial(frame.buttons[1])) return false;
        break;
      }
      default: break;
    }
  }
}

bool Screens::ConfirmCancel() {
  if (terminal_.Gone()) return true;
  return Confirm(Say(engine_, Text::kCancel), Say(engine_, Text::kCancelQuestion), false, true);
}

// ---------------------------------------------------------------------------------------------
// The wizard

bool Screens::RunWizard() {
  std::vector<size_t> shown;  // the pages shown so far, for Back
  size_t index = 0;
  while (index < kWizardPages.size()) {
    canGoBack_ = !shown.empty();
    const std::string name = kWizardPages[index];
    const Choice choice = settings_.Hidden(name) ? Choice::kSkip : RunPage(name);
    switch (choice) {
      case Choice::kCancel: cancelled_ = true; return false;
      case Choice::kSkip: ++index; break;
      case Choice::kNext:
        shown.push_back(index);
        ++index;
        break;
      case Choice::kBack:
        if (!shown.empty()) {
          index = shown.back();
          shown.pop_back();
        }
        break;
    }
  }
  return true;
}

Choice Screens::RunPage(const std::string& name) {
  if (name == "language") return LanguagePage();
  if (name == "welcome") return WelcomePage();
  if (name == "license") return LicensePage();
  if (name == "password") return PasswordPage();
  if (name == "installtype") return InstallTypePage();
  if (name == "features") return FeaturesPage();
  if (name == "folder") return FolderPage();
  return SummaryPage();
}

Choice Screens::LanguagePage() {
  const std::vector<Language> languages = engine_.Languages();
  if (languages.size() < 2) return Choice::kSkip;
  std::string current = engine_.Variable("LangID");
  if (current.empty()) current = "ENU";
  size_t chosen = 0;
  for (size_t i = 0; i < languages.size(); ++i) {
    if (SameText(languages[i].code, current)) chosen = i;
  }
  Frame frame;
  AddWizardButtons(frame, Text::kNext);
  for (;;) {
    frame.title = Say(engine_, Text::kLanguageTitle);
    frame.body = Wrap(Say(engine_, Text::kLanguageText));
    frame.body.push_back({});
    for (size_t i = 0; i < languages.size(); ++i) {
      frame.body.push_back({(i == chosen ? " > (*) " : "   ( ) ") + languages[i].name,
                            i == chosen ? LineStyle::kHighlight : LineStyle::kNormal});
    }
    Draw(frame);
    const KeyPress key = terminal_.ReadKey(-1);
    if (key.key == Key::kUp && chosen > 0) --chosen;
    if (key.key == Key::kDown && chosen + 1 < languages.size()) ++chosen;
    switch (HandleButtonKey(key, frame)) {
      case ButtonKey::kCancelled: return Choice::kCancel;
      case ButtonKey::kChosen: {
        const Choice choice = frame.actions[frame.focus];
        if (choice == Choice::kNext && !SameText(languages[chosen].code, current)) {
          engine_.Send(CM_SETLANGUAGE, AsParam(languages[chosen].code));
        }
        return choice;
      }
      case ButtonKey::kNone: break;
    }
  }
}

Choice Screens::WelcomePage() {
  Frame frame;
  AddWizardButtons(frame, Text::kNext);
  for (;;) {
    frame.title = Say(engine_, Text::kWelcomeTitle);
    frame.body = Wrap(Say(engine_, Text::kWelcomeText));
    Draw(frame);
    switch (HandleButtonKey(terminal_.ReadKey(-1), frame)) {
      case ButtonKey::kCancelled: return Choice::kCancel;
      case ButtonKey::kChosen: return frame.actions[frame.focus];
      case ButtonKey::kNone: break;
    }
  }
}

Choice Screens::LicensePage() {
  if (settings_.licenseFile.empty()) return Choice::kSkip;
  std::ifstream file(settings_.licenseFile, std::ios::binary);
  std::string licence;
  if (file) {
    std::ostringstream content;
    content << file.rdbuf();
    licence = content.str();
    licence.erase(std::remove(licence.begin(), licence.end(), '\r'), licence.end());
  }
  Frame frame;
  AddWizardButtons(frame, Text::kNext);
  size_t top = 0;
  for (;;) {
    frame.title = Say(engine_, Text::kLicenseTitle);
    frame.body = Wrap(Say(engine_, Text::kLicenseText));
    const std::vector<ScreenLine> text =
        file ? Wrap(licence, 2)
             : Wrap(Say(engine_, Text::kLicenseMissing) + " " + settings_.licenseFile, 2);
    const size_t reserved = frame.body.size() + 2;
    const size_t window = BodyRows() > reserved + 1 ? BodyRows() - reserved : 1;
    const size_t lastTop = text.size() > window ? text.size() - window : 0;
    top = std::min(top, lastTop);
    for (size_t i = top; i < text.size() && i < top + window; ++i) frame.body.push_back(text[i]);
    frame.body.resize(reserved - 2 + window + 1);
    frame.body.push_back({(licenseAccepted_ ? " [x] " : " [ ] ") + Say(engine_, Text::kLicenseAccept),
                          LineStyle::kHighlight});
    Draw(frame);
    frame.notice.clear();
    const KeyPress key = terminal_.ReadKey(-1);
    switch (key.key) {
      case Key::kUp: top = top > 0 ? top - 1 : 0; break;
      case Key::kDown: top = std::min(top + 1, lastTop); break;
      case Key::kPageUp: top = top > window ? top - window : 0; break;
      case Key::kPageDown: top = std::min(top + window, lastTop); break;
      case Key::kHome: top = 0; break;
      case Key::kEnd: top = lastTop; break;
      case Key::kSpace: licenseAccepted_ = !licenseAccepted_; break;
      default: break;
    }
    switch (HandleButtonKey(key, frame)) {
      case ButtonKey::kCancelled: return Choice::kCancel;
      case ButtonKey::kChosen:
        if (frame.actions[frame.focus] == Choice::kNext && !licenseAccepted_) {
          frame.notice = Say(engine_, Text::kLicenseMustAccept);
          break;
        }
        return frame.actions[frame.focus];
      case ButtonKey::kNone: break;
    }
  }
}

Choice Screens::PasswordPage() {
  // The empty password passes exactly when the installation has none.
  if (engine_.Send(CM_ISPASSWORDVALID) == 0) return Choice::kSkip;
  Frame frame;
  AddWizardButtons(frame, Text::kNext);
  std::string password;
  char pending = 0;
  for (;;) {
    frame.title = Say(engine_, Text::kPasswordTitle);
    frame.body = Wrap(Say(engine_, Text::kPasswordText));
    frame.body.push_back({});
    frame.body.push_back(
        {" " + Say(engine_, Text::kPasswordLabel) + " " + std::string(password.size(), '*') + "_",
         LineStyle::kHighlight});
    Draw(frame);
    const KeyPress key = terminal_.ReadKey(-1);
    if (key.key == Key::kChar || key.key == Key::kSpace) {
      AppendTyped(password, key.key == Key::kSpace ? ' ' : key.text, pending);
    } else if (key.key == Key::kBackspace && !password.empty()) {
      password.pop_back();
    }
    switch (HandleButtonKey(key, frame)) {
      case ButtonKey::kCancelled: return Choice::kCancel;
      case ButtonKey::kChosen:
        if (frame.actions[frame.focus] == Choice::kNext &&
            engine_.Send(CM_SETPASSWORD, AsParam(password)) != 0) {
          frame.notice = Say(engine_, Text::kPasswordWrong);
          password.clear();
          break;
        }
        return frame.actions[frame.focus];
      case ButtonKey::kNone: break;
    }
  }
}

std::string Screens::ActiveInstallType() {
  const auto block = engine_.Send(CM_CALCEXPRESSION,
                                  reinterpret_cast<tessaly_param_t>("ActiveInstallType"));
  if (block == 0) return {};
  std::string id = reinterpret_cast<const char*>(block);
  engine_.Send(CM_FREEMEM, block);
  return id;
}

void Screens::BecomeCustomInstallType() {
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
    if (engine_.Send(CM_SETINSTALLTYPE, AsParam(type.id)) != 0) return;
    for (size_t i = 0; i < features.size(); ++i) {
      const bool selected = states[i] != TESSALY_FEATURE_UNSELECTED;
      engine_.Send(CM_SETFEATURESTATE, AsParam(features[i].id), selected ? TESSALY_FEATURE_SELECTED : 0);
    }
    return;
  }
}

Choice Screens::InstallTypePage() {
  const std::vector<InstallType> types = engine_.InstallTypes();
  if (types.size() < 2) return Choice::kSkip;
  const std::string active = ActiveInstallType();
  size_t chosen = 0;
  for (size_t i = 0; i < types.size(); ++i) {
    if (SameText(types[i].id, active)) chosen = i;
  }
  Frame frame;
  AddWizardButtons(frame, Text::kNext);
  for (;;) {
    frame.title = Say(engine_, Text::kTypeTitle);
    frame.body = Wrap(Say(engine_, Text::kTypeText));
    frame.body.push_back({});
    for (size_t i = 0; i < types.size(); ++i) {
      frame.body.push_back({(i == chosen ? " > (*) " : "   ( ) ") + types[i].name,
                            i == chosen ? LineStyle::kHighlight : LineStyle::kNormal});
    }
    frame.body.push_back({});
    for (ScreenLine& line : Wrap(types[chosen].description, 2)) frame.body.push_back(line);
    Draw(frame);
    frame.notice.clear();
    const KeyPress key = terminal_.ReadKey(-1);
    size_t wanted = chosen;
    if (key.key == Key::kUp && chosen > 0) wanted = chosen - 1;
    if (key.key == Key::kDown && chosen + 1 < types.size()) wanted = chosen + 1;
    if (wanted != chosen) {
      if (engine_.Send(CM_SETINSTALLTYPE, AsParam(types[wanted].id)) == 0) {
        chosen = wanted;
      } else {
        frame.notice = Say(engine_, Text::kRefused);
      }
    }
    switch (HandleButtonKey(key, frame)) {
      case ButtonKey::kCancelled: return Choice::kCancel;
      case ButtonKey::kChosen: return frame.actions[frame.focus];
      case ButtonKey::kNone: break;
    }
  }
}

uint64_t Screens::FeatureSize(const std::string& id) {
  const std::string value = engine_.Param(settings_.sizeGroup, id);
  uint64_t size = 0;
  for (const char c : value) {
    if (c < '0' || c > '9') return 0;
    size = size * 10 + static_cast<uint64_t>(c - '0');
  }
  return size;
}

std::string Screens::FeatureSizeText(const std::string& id) {
  const uint64_t size = FeatureSize(id);
  return size == 0 ? std::string() : SizeText(size);
}

Choice Screens::FeaturesPage() {
  const std::vector<Feature> features = engine_.Features();
  if (features.empty()) return Choice::kSkip;
  Frame frame;
  AddWizardButtons(frame, Text::kNext);
  size_t cursor = 0;
  for (;;) {
    frame.title = Say(engine_, Text::kFeaturesTitle);
    frame.body = Wrap(Say(engine_, Text::kFeaturesText));
    frame.body.push_back({});
    // The list scrolls so that the cursor stays in sight, leaving room for the description.
    const size_t window = BodyRows() > frame.body.size() + 5 ? BodyRows() - frame.body.size() - 5 : 1;
    const size_t top = cursor >= window ? cursor - window + 1 : 0;
    uint64_t total = 0;
    for (size_t i = 0; i < features.size(); ++i) {
      const Feature& feature = features[i];
      const int state = engine_.FeatureState(feature.id);
      if (state != TESSALY_FEATURE_UNSELECTED) total += FeatureSize(feature.id);
      if (i < top || i >= top + window) continue;
      const char* box = state == TESSALY_FEATURE_SELECTED  ? "[x] "
                        : state == TESSALY_FEATURE_PARTIAL ? "[~] "
                                                           : "[ ] ";
      std::string line = (i == cursor ? " > " : "   ") +
                         std::string(static_cast<size_t>(feature.depth) * 2, ' ') + box +
                         feature.name;
      if (feature.required) line += " " + Say(engine_, Text::kRequired);
      const std::string size = FeatureSizeText(feature.id);
      if (!size.empty()) line += "  " + size;
      frame.body.push_back({line, i == cursor ? LineStyle::kHighlight : LineStyle::kNormal});
    }
    frame.body.push_back({});
    const std::vector<ScreenLine> description = Wrap(features[cursor].description, 2);
    for (size_t i = 0; i < description.size() && i < 2; ++i) frame.body.push_back(description[i]);
    const std::string size = FeatureSizeText(features[cursor].id);
    if (!size.empty()) frame.body.push_back({"  " + Say(engine_, Text::kSpaceNeeded) + " " + size});
    if (total != 0) {
      frame.body.push_back({"  " + Say(engine_, Text::kSpaceTotal) + " " + SizeText(total)});
    }
    Draw(frame);
    frame.notice.clear();
    const KeyPress key = terminal_.ReadKey(-1);
    if (key.key == Key::kUp && cursor > 0) --cursor;
    if (key.key == Key::kDown && cursor + 1 < features.size()) ++cursor;
    if (key.key == Key::kSpace) {
      const std::string& id = features[cursor].id;
      const bool select = engine_.FeatureState(id) == TESSALY_FEATURE_UNSELECTED;
      const tessaly_param_t answer =
          engine_.Send(CM_SETFEATURESTATE, AsParam(id), select ? TESSALY_FEATURE_SELECTED : 0);
      // A required feature stays selected even where the engine reports no refusal.
      const bool selected = engine_.FeatureState(id) != TESSALY_FEATURE_UNSELECTED;
      if (answer != 0 || selected != select) {
        frame.notice = Say(engine_, Text::kRefused);
      } else {
        BecomeCustomInstallType();
      }
    }
    switch (HandleButtonKey(key, frame)) {
      case ButtonKey::kCancelled: return Choice::kCancel;
      case ButtonKey::kChosen: return frame.actions[frame.focus];
      case ButtonKey::kNone: break;
    }
  }
}

Choice Screens::FolderPage() {
  const std::string variable = settings_.folderVariable;
  // A project that does not name its folder in the variable has nothing to offer here.
  if (engine_.Variable(variable).empty()) return Choice::kSkip;
  const std::string initial = engine_.Expand("%" + variable + "%");
  std::string folder = initial;
  char pending = 0;
  Frame frame;
  AddWizardButtons(frame, Text::kNext);
  for (;;) {
    frame.title = Say(engine_, Text::kFolderTitle);
    frame.body = Wrap(Say(engine_, Text::kFolderText));
    frame.body.push_back({});
    const std::string label = " " + Say(engine_, Text::kFolderLabel) + " ";
    const size_t room = static_cast<size_t>(terminal_.Columns()) - label.size() - 2;
    frame.body.push_back({label + TailOf(folder + "_", room), LineStyle::kHighlight});
    Draw(frame);
    frame.notice.clear();
    const KeyPress key = terminal_.ReadKey(-1);
    if (key.key == Key::kChar || key.key == Key::kSpace) {
      AppendTyped(folder, key.key == Key::kSpace ? ' ' : key.text, pending);
    } else if (key.key == Key::kBackspace && !folder.empty()) {
      folder.pop_back();
    }
    switch (HandleButtonKey(key, frame)) {
      case ButtonKey::kCancelled: return Choice::kCancel;
      case ButtonKey::kChosen:
        if (frame.actions[frame.focus] == Choice::kNext) {
          folder.erase(0, folder.find_first_not_of(' '));
          folder.erase(folder.find_last_not_of(' ') + 1);
          if (folder.empty()) {
            frame.notice = Say(engine_, Text::kFolderEmpty);
            break;
          }
          // An unchanged folder keeps its variable references, as a silent run has them.
          if (folder != initial) engine_.SetVariable(variable, folder);
        }
        return frame.actions[frame.focus];
      case ButtonKey::kNone: break;
    }
  }
}

Choice Screens::SummaryPage() {
  Frame frame;
  AddWizardButtons(frame, Text::kInstall);
  for (;;) {
    frame.title = Say(engine_, Text::kSummaryTitle);
    frame.body = Wrap(Say(engine_, Text::kSummaryText));
    frame.body.push_back({});
    const auto add = [&](Text label, const std::string& value) {
      if (value.empty()) return;
      for (ScreenLine& line : Wrap(Say(engine_, label) + " " + value, 2)) {
        frame.body.push_back(line);
      }
    };
    const std::vector<Language> languages = engine_.Languages();
    if (languages.size() > 1) {
      const std::string code = engine_.Variable("LangID");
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
      if (engine_.FeatureState(feature.id) == TESSALY_FEATURE_UNSELECTED) continue;
      chosen += (chosen.empty() ? "" : ", ") + feature.name;
    }
    add(Text::kSummaryFeatures, chosen);
    if (!settings_.Hidden("folder") && !engine_.Variable(settings_.folderVariable).empty()) {
      add(Text::kSummaryFolder, engine_.Expand("%" + settings_.folderVariable + "%"));
    }
    Draw(frame);
    switch (HandleButtonKey(terminal_.ReadKey(-1), frame)) {
      case ButtonKey::kCancelled: return Choice::kCancel;
      case ButtonKey::kChosen: return frame.actions[frame.focus];
      case ButtonKey::kNone: break;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// The installation

void Screens::BeginInstallation() {
  progress_ = {};
  DrawProgress();
}

void Screens::DrawProgress() {
  Frame frame;
  frame.title = Say(engine_, Text::kProgressTitle);
  const size_t width = static_cast<size_t>(terminal_.Columns());
  const std::string fileLabel = Say(engine_, Text::kProgressFile) + " ";
  frame.body.push_back({" " + fileLabel + TailOf(progress_.file, width - fileLabel.size() - 2)});
  frame.body.push_back({Bar(progress_.filePercent, width - 1)});
  frame.body.push_back({});
  frame.body.push_back({" " + Say(engine_, Text::kProgressTotal)});
  frame.body.push_back({Bar(progress_.totalPercent, width - 1)});
  frame.body.push_back({});
  if (!progress_.status.empty()) {
    for (ScreenLine& line : Wrap(progress_.status, 1, LineStyle::kEmphasis)) {
      frame.body.push_back(line);
    }
  }
  if (!progress_.program.empty()) {
    for (ScreenLine& line : Wrap(progress_.program)) frame.body.push_back(line);
  }
  frame.notice = installationCancelled_ ? Say(engine_, Text::kCancelling)
                                        : Say(engine_, Text::kProgressHint);
  Draw(frame);
  progress_.lastDrawn = Clock::now();
}

void Screens::PollCancelDuringInstallation() {
  for (;;) {
    const KeyPress key = terminal_.ReadKey(0);
    if (key.key == Key::kNone) return;
    if (key.key == Key::kEscape && !installationCancelled_ && ConfirmCancel()) {
      installationCancelled_ = true;
      engine_.Send(CM_ABORTINSTALL);
    }
    DrawProgress();
    if (terminal_.Gone()) return;
  }
}

void Screens::OnFileItem(const std::string& targetName) {
  progress_.file = targetName;
  progress_.filePercent = 0;
  PollCancelDuringInstallation();
  DrawProgress();
}

void Screens::OnProgramRun(const std::string& commandLine, const std::string& message) {
  progress_.program = message.empty() ? Say(engine_, Text::kProgramRun) + " " + commandLine
                                      : message;
  PollCancelDuringInstallation();
  DrawProgress();
}

void Screens::OnProgress(int filePercent, int totalPercent) {
  progress_.filePercent = filePercent;
  progress_.totalPercent = totalPercent;
  PollCancelDuringInstallation();
  if (Clock::now() - progress_.lastDrawn >= kProgressRedrawInterval || filePercent == 100) {
    DrawProgress();
  }
}

void Screens::ShowStatus(const std::string& text) {
  progress_.status = text;
  DrawProgress();
}

void Screens::HideStatus() {
  progress_.status.clear();
  DrawProgress();
}

int Screens::AskVersionConflict(const std::string& fileName) {
  constexpr std::array<Text, 4> kAnswers = {Text::kConflictKeep, Text::kConflictReplace,
                                            Text::kConflictKeepAll, Text::kConflictReplaceAll};
  constexpr std::array<int, 4> kCodes = {TESSALY_CONFLICT_KEEP, TESSALY_CONFLICT_OVERWRITE,
                                         TESSALY_CONFLICT_KEEP_ALL,
                                         TESSALY_CONFLICT_OVERWRITE_ALL};
  // The file name goes into the text after its variables are expanded, so that a '%' in the
  // name is shown as it is.
  constexpr char kFileToken[] = "%TuiConflictFile%";
  std::string question = Say(engine_, Text::kConflictText);
  if (const size_t at = question.find(kFileToken); at != std::string::npos) {
    question.replace(at, sizeof kFileToken - 1, fileName);
  }
  // Once the person has cancelled, the files still asked about are kept until the engine stops.
  if (installationCancelled_) return TESSALY_CONFLICT_KEEP;
  size_t chosen = 0;
  for (;;) {
    if (terminal_.Gone()) return TESSALY_CONFLICT_KEEP;
    Frame frame;
    frame.title = Say(engine_, Text::kConflictTitle);
    frame.body = Wrap(question);
    frame.body.push_back({});
    for (size_t i = 0; i < kAnswers.size(); ++i) {
      frame.body.push_back({(i == chosen ? " > " : "   ") + std::to_string(i + 1) + ". " +
                                Say(engine_, kAnswers[i]),
                            i == chosen ? LineStyle::kHighlight : LineStyle::kNormal});
    }
    frame.notice = Say(engine_, Text::kProgressHint);
    Draw(frame);
    const KeyPress key = terminal_.ReadKey(-1);
    switch (key.key) {
      case Key::kUp:
      case Key::kBackTab: chosen = (chosen + kAnswers.size() - 1) % kAnswers.size(); break;
      case Key::kDown:
      case Key::kTab: chosen = (chosen + 1) % kAnswers.size(); break;
      case Key::kEnter:
        DrawProgress();
        return kCodes[chosen];
      case Key::kChar:
        if (key.text >= '1' && key.text <= '4') {
          DrawProgress();
          return kCodes[static_cast<size_t>(key.text - '1')];
        }
        break;
      case Key::kEscape:
        if (ConfirmCancel()) {
          installationCancelled_ = true;
          engine_.Send(CM_ABORTINSTALL);
          DrawProgress();
          return TESSALY_CONFLICT_KEEP;
        }
        break;
      default: break;
    }
  }
}

bool Screens::AskReboot() {
  const bool now = Confirm(Say(engine_, Text::kRebootTitle), Say(engine_, Text::kRebootText),
                           false, false);
  rebootLater_ = !now;
  return now;
}

void Screens::ShowFinish(bool succeeded) {
  Frame frame;
  frame.title = Say(engine_, Text::kFinishTitle);
  if (cancelled_) {
    // The user has just said so; there is nothing to wait for.
    frame.body = Wrap(Say(engine_, Text::kFinishCancelled));
    Draw(frame);
    return;
  }
  if (settings_.Hidden("finish")) return;
  frame.body = Wrap(Say(engine_, succeeded ? Text::kFinishDone : Text::kFinishFailed));
  if (succeeded && rebootLater_) {
    frame.body.push_back({});
    for (ScreenLine& line : Wrap(Say(engine_, Text::kFinishRebootLater))) {
      frame.body.push_back(line);
    }
  }
  frame.notice = Say(engine_, Text::kFinishHint);
  frame.buttons = {Say(engine_, Text::kFinish)};
  for (;;) {
    Draw(frame);
    if (terminal_.Gone()) return;
    const Key key = terminal_.ReadKey(-1).key;
    if (key == Key::kEnter || key == Key::kEscape || key == Key::kSpace) return;
  }
}

}  // namespace tessaly::tui

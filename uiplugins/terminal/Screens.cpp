/*
 * Draws the installer's pages and dialogs on a text terminal and turns key presses into wizard
 * choices and answers for the installation engine. Every page method loops: it builds a Frame from
 * the PageModel, draws it through Draw, reads one key, lets its own list or text field use that
 * key, then passes the same key to HandleButtonKey. A page returns once a button or Escape gives a
 * Choice. During the installation, the engine's callbacks fill `progress_` and redraw it, and
 * before each redraw they poll the keyboard so that Escape can abort. The flags `cancelled_`,
 * `installationCancelled_` and `rebootLater_` carry decisions from earlier dialogs to later ones.
 */
#include "uiplugins/terminal/Screens.h"

#include <algorithm>
#include <array>
#include <optional>
#include <sstream>

namespace tessaly::tui {

namespace {

using Clock = std::chrono::steady_clock;
using pages::Feature;
using pages::InstallType;
using pages::Language;
using pages::Page;
using pages::SameText;
using pages::SizeText;

// The progress page is drawn at most this often; the installation reports far more often.
constexpr auto kProgressRedrawInterval = std::chrono::milliseconds(50);

// A typed character for an 8-bit text field: ASCII as it is, and the two-byte UTF-8 forms of the
// Latin-1 letters as their single byte; `pending` holds a lead byte between the two keys.
void AppendTyped(std::string& field, char typed, char& pending) {
  // Bytes below 0x80 are appended at once, and any pending lead byte is dropped.
  const auto byte = static_cast<unsigned char>(typed);
  if (byte < 0x80) {
    field += typed;
    pending = 0;
  } else if (byte == 0xc2 || byte == 0xc3) {
    pending = typed;
  } else if (pending != 0 && (byte & 0xc0) == 0x80) {
    // The low two bits of the lead byte and the low six bits of the continuation byte make one
    // byte: typing 0xc3 then 0xa9 gives (0x03 << 6) | 0x29 = 0xe9.
    field += static_cast<char>(((static_cast<unsigned char>(pending) & 0x03) << 6) | (byte & 0x3f));
    pending = 0;
  } else {
    // Any other byte, including a continuation byte with no lead before it, is dropped and also
    // drops a pending lead.
    pending = 0;
  }
}

// A key for a text field: a character or a space is typed, Backspace takes the last one back.
void EditField(std::string& field, const KeyPress& key, char& pending) {
  // Other keys are left alone, so the caller can pass the same key on to HandleButtonKey without
  // it being typed as well.
  if (key.key == Key::kChar || key.key == Key::kSpace) {
    AppendTyped(field, key.key == Key::kSpace ? ' ' : key.text, pending);
  } else if (key.key == Key::kBackspace && !field.empty()) {
    field.pop_back();
  }
}

// The bar fills the whole width: at width 30 it has 22 cells, and 50% gives 11 '#' and 11 '-'. The
// number is then right-aligned in four columns, as " 50%", so the line is 2 + 22 + 2 + 4 = 30
// long. Widths of 8 or less fall back to 2 cells.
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
  // At width 10, a 20-character path becomes "..." followed by its last 7 characters. Widths below
  // 4 leave no room for the dots, so the text is returned whole.
  if (text.size() <= width || width < 4) return text;
  return "..." + text.substr(text.size() - (width - 3));
}

}  // namespace

// The catalog is built on first use and shared by every Say call afterwards.
pages::TextCatalog& Texts() {
  // The terminal names keys where the wizard names buttons; the shared English says it so.
  static pages::TextCatalog catalog("Tui", "TerminalUI");
  return catalog;
}

// ---------------------------------------------------------------------------------------------
// Drawing

size_t Screens::BodyRows() const { return static_cast<size_t>(std::max(terminal_.Rows() - 5, 3)); }

std::vector<ScreenLine> Screens::Wrap(const std::string& text, size_t indent,
                                      LineStyle style) const {
  // One column is kept free on the right, and the width is never below 10.
  const size_t width = std::max<size_t>(static_cast<size_t>(terminal_.Columns()) - indent - 1, 10);
  std::vector<ScreenLine> lines;
  std::istringstream paragraphs(text);
  std::string paragraph;
  // Each line of the text is a paragraph of its own, so an empty line in the text gives an empty,
  // indented screen line.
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
      // At width 10, with "abcd efg" already in the line, the word "hi" fits exactly (8 + 1 + 2 =
      // 11 would not fit, 8 + 1 + 1 = 10 would).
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

// The screen has a title row, a blank row, BodyRows() body rows, the notice, the buttons and the
// key hint, which is BodyRows() + 5 rows. That matches the terminal's height whenever it has at
// least 8 rows. Body lines past BodyRows() are dropped, and short bodies are padded with empty
// lines.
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
  // The focused button is marked by angle brackets inside its brackets, so it can still be seen
  // without colour.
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
  // Back is offered only when `canGoBack_` was set for this page. Focus starts on the forward
  // button: with Back shown, the buttons are Back, Next, Cancel, and focus is 1.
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

// Tab and Right step the focus forward, and BackTab and Left step it backward. Both wrap around:
// from the last of three buttons, Right goes to 0, and from 0, Left goes to 2. Up, Down, Space and
// typed keys are ignored here, which leaves them to the pages.
Choice Screens::HandleButtonKey(const KeyPress& key, Frame& frame) {
  const size_t count = frame.buttons.size();
  if (count == 0) return Choice::kNone;
  switch (key.key) {
    case Key::kTab:
    case Key::kRight: frame.focus = (frame.focus + 1) % count; break;
    case Key::kBackTab:
    case Key::kLeft: frame.focus = (frame.focus + count - 1) % count; break;
    case Key::kEnter:
      // Choosing Cancel, like Escape, still asks for confirmation. A No answers kNone, and the
      // page stays.
      if (frame.actions[frame.focus] == Choice::kCancel) {
        return ConfirmCancel() ? Choice::kCancel : Choice::kNone;
      }
      return frame.actions[frame.focus];
    case Key::kEscape: return ConfirmCancel() ? Choice::kCancel : Choice::kNone;
    default: break;
  }
  return Choice::kNone;
}

// The dialog is a yes/no question with Yes at 0 and No at 1. `answerWhenGone` is returned whenever
// the terminal can no longer be read, because then nobody can answer.
bool Screens::Confirm(const std::string& title, const std::string& question, bool defaultYes,
                      bool answerWhenGone) {
  Frame frame;
  frame.title = title;
  frame.body = Wrap(question);
  frame.buttons = {Say(engine_, Text::kYes), Say(engine_, Text::kNo)};
  frame.focus = defaultYes ? 0 : 1;
  // A label's first byte, lowercased, lets the translated initial act as a shortcut next to 'y'
  // and 'n'.
  const auto initial = [](const std::string& label) {
    return label.empty() ? 0 : std::tolower(static_cast<unsigned char>(label[0]));
  };
  for (;;) {
    // Checked before each draw, so a terminal lost during an earlier dialog never blocks here.
    if (terminal_.Gone()) return answerWhenGone;
    Draw(frame);
    const KeyPress key = terminal_.ReadKey(-1);
    switch (key.key) {
      case Key::kTab:
      case Key::kBackTab:
      case Key::kLeft:
      // With only two buttons, every move key swaps the focus between them.
      case Key::kRight: frame.focus = 1 - frame.focus; break;
      case Key::kEnter: return frame.focus == 0;
      case Key::kEscape:
        // ReadKey answers Escape when reading fails, so Escape is checked against Gone() before it
        // counts as No.
        if (terminal_.Gone()) return answerWhenGone;
        return false;
      case Key::kChar: {
        const int typed = std::tolower(static_cast<unsigned char>(key.text));
        // Yes is tested first, so when both labels share an initial, that letter means Yes.
        if (typed == 'y' || typed == initial(frame.buttons[0])) return true;
        if (typed == 'n' || typed == initial(frame.buttons[1])) return false;
        break;
      }
      default: break;
    }
  }
}

bool Screens::ConfirmCancel() {
  // A lost terminal counts as cancelling. Otherwise the question opens with No focused, and Escape
  // answers No.
  if (terminal_.Gone()) return true;
  return Confirm(Say(engine_, Text::kCancel), Say(engine_, Text::kCancelQuestion), false, true);
}

// ---------------------------------------------------------------------------------------------
// The wizard

bool Screens::RunPages() {
  // `canGoBack_` must be set before RunPage, because each page reads it in AddWizardButtons when
  // it builds its buttons.
  const auto show = [this](Page page, bool canGoBack) {
    canGoBack_ = canGoBack;
    return RunPage(page);
  };
  if (pages::WalkPages(model_, show)) return true;
  cancelled_ = true;
  return false;
}

Choice Screens::RunPage(Page page) {
  // kSummary, and any value not listed, falls through to the summary page.
  switch (page) {
    case Page::kLanguage: return LanguagePage();
    case Page::kWelcome: return WelcomePage();
    case Page::kLicense: return LicensePage();
    case Page::kPassword: return PasswordPage();
    case Page::kInstallType: return InstallTypePage();
    case Page::kFeatures: return FeaturesPage();
    case Page::kFolder: return FolderPage();
    case Page::kSummary: break;
  }
  return SummaryPage();
}

Choice Screens::LanguagePage() {
  const std::vector<Language> languages = model_.Languages();
  // With no languages there is nothing to show, so the page returns kNone without drawing.
  if (languages.empty()) return Choice::kNone;
  size_t chosen = model_.CurrentLanguage(languages);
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
    // Up and Down move the selection, stopping at the first and last entries. HandleButtonKey
    // ignores both keys.
    if (key.key == Key::kUp && chosen > 0) --chosen;
    if (key.key == Key::kDown && chosen + 1 < languages.size()) ++chosen;
    const Choice choice = HandleButtonKey(key, frame);
    // The language is applied only when the user goes forward. Back and Cancel leave the current
    // language unchanged.
    if (choice == Choice::kNext) model_.ChooseLanguage(languages[chosen].code);
    if (choice != Choice::kNone) return choice;
  }
}

Choice Screens::WelcomePage() {
  Frame frame;
  AddWizardButtons(frame, Text::kNext);
  for (;;) {
    frame.title = Say(engine_, Text::kWelcomeTitle);
    frame.body = Wrap(Say(engine_, Text::kWelcomeText));
    Draw(frame);
    // The page has only buttons, so every key goes straight to HandleButtonKey.
    if (const Choice choice = HandleButtonKey(terminal_.ReadKey(-1), frame); choice != Choice::kNone) {
      return choice;
    }
  }
}

Choice Screens::LicensePage() {
  // The licence text is read once. When it is absent, a message naming the configured licence file
  // is scrolled in its place.
  const std::optional<std::string> licence = model_.LicenseText();
  Frame frame;
  AddWizardButtons(frame, Text::kNext);
  size_t top = 0;
  for (;;) {
    frame.title = Say(engine_, Text::kLicenseTitle);
    frame.body = Wrap(Say(engine_, Text::kLicenseText));
    const std::vector<ScreenLine> text =
        licence ? Wrap(*licence, 2)
                : Wrap(Say(engine_, Text::kLicenseMissing) + " " + model_.settings().licenseFile, 2);
    // The intro lines, the scroll window, one blank line and the accept line together fill
    // BodyRows(). At 20 body rows with a 3-line intro, reserved is 5 and the window is 15 lines. A
    // 40-line licence can then scroll to top 25.
    const size_t reserved = frame.body.size() + 2;
    const size_t window = BodyRows() > reserved + 1 ? BodyRows() - reserved : 1;
    const size_t lastTop = text.size() > window ? text.size() - window : 0;
    // `top` is clamped on every pass, because a resize can change the window and wrap the text
    // into fewer lines.
    top = std::min(top, lastTop);
    for (size_t i = top; i < text.size() && i < top + window; ++i) frame.body.push_back(text[i]);
    // Pads a short licence to the full window plus one blank line, so the accept line stays on the
    // same row.
    frame.body.resize(reserved - 2 + window + 1);
    frame.body.push_back({(model_.licenseAccepted ? " [x] " : " [ ] ") + Say(engine_, Text::kLicenseAccept),
                          LineStyle::kHighlight});
    Draw(frame);
    // The notice is shown in one draw only and is gone after the next key.
    frame.notice.clear();
    const KeyPress key = terminal_.ReadKey(-1);
    switch (key.key) {
      case Key::kUp: top = top > 0 ? top - 1 : 0; break;
      case Key::kDown: top = std::min(top + 1, lastTop); break;
      case Key::kPageUp: top = top > window ? top - window : 0; break;
      case Key::kPageDown: top = std::min(top + window, lastTop); break;
      case Key::kHome: top = 0; break;
      case Key::kEnd: top = lastTop; break;
      // Space toggles acceptance. HandleButtonKey ignores Space, so it never presses a button
      // here.
      case Key::kSpace: model_.licenseAccepted = !model_.licenseAccepted; break;
      default: break;
    }
    const Choice choice = HandleButtonKey(key, frame);
    // Next is refused until the licence is accepted, and the page stays with a notice. Back and
    // Cancel still work.
    if (choice == Choice::kNext && !model_.licenseAccepted) {
      frame.notice = Say(engine_, Text::kLicenseMustAccept);
    } else if (choice != Choice::kNone) {
      return choice;
    }
  }
}

Choice Screens::PasswordPage() {
  Frame frame;
  AddWizardButtons(frame, Text::kNext);
  std::string password;
  // Holds the lead byte of a two-byte character between key presses; see AppendTyped.
  char pending = 0;
  for (;;) {
    frame.title = Say(engine_, Text::kPasswordTitle);
    frame.body = Wrap(Say(engine_, Text::kPasswordText));
    frame.body.push_back({});
    // One '*' per byte of the field, which is one per character, since AppendTyped stores each
    // character as a single byte. The '_' marks where typing goes.
    frame.body.push_back(
        {" " + Say(engine_, Text::kPasswordLabel) + " " + std::string(password.size(), '*') + "_",
         LineStyle::kHighlight});
    Draw(frame);
    const KeyPress key = terminal_.ReadKey(-1);
    EditField(password, key, pending);
    const Choice choice = HandleButtonKey(key, frame);
    // A password the model rejects is cleared, so it must be typed again from the start.
    if (choice == Choice::kNext && !model_.SubmitPassword(password)) {
      frame.notice = Say(engine_, Text::kPasswordWrong);
      password.clear();
    } else if (choice != Choice::kNone) {
      return choice;
    }
  }
}

Choice Screens::InstallTypePage() {
  const std::vector<InstallType> types = model_.InstallTypes();
  if (types.empty()) return Choice::kNone;
  // Starts on the install type that the model reports as active.
  size_t chosen = model_.ActiveInstallTypeIndex(types);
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
      // The model is asked at once, on each move. When it refuses, the selection stays where it
      // was and a notice explains.
      if (model_.ChooseInstallType(types[wanted].id)) {
        chosen = wanted;
      } else {
        frame.notice = Say(engine_, Text::kRefused);
      }
    }
    if (const Choice choice = HandleButtonKey(key, frame); choice != Choice::kNone) return choice;
  }
}

// A size of zero gives an empty text, so callers leave the size out for such features.
std::string Screens::FeatureSizeText(const std::string& id) {
  const uint64_t size = model_.FeatureSize(id);
  return size == 0 ? std::string() : SizeText(size);
}

Choice Screens::FeaturesPage() {
  const std::vector<Feature> features = model_.Features();
  if (features.empty()) return Choice::kNone;
  Frame frame;
  AddWizardButtons(frame, Text::kNext);
  size_t cursor = 0;
  for (;;) {
    frame.title = Say(engine_, Text::kFeaturesTitle);
    frame.body = Wrap(Say(engine_, Text::kFeaturesText));
    frame.body.push_back({});
    // The list scrolls so that the cursor stays in sight, leaving room for the description.
    const size_t window = BodyRows() > frame.body.size() + 5 ? BodyRows() - frame.body.size() - 5 : 1;
    // The list scrolls so the cursor stays on the last visible row once it passes the window. With
    // an 11-line window and the cursor at 13, rows 3 to 13 are shown.
    const size_t top = cursor >= window ? cursor - window + 1 : 0;
    const uint64_t total = model_.SelectedSize(features);
    for (size_t i = 0; i < features.size(); ++i) {
      const Feature& feature = features[i];
      if (i < top || i >= top + window) continue;
      // The state is read from the model on each draw, so a toggle that changes other features
      // shows up in every box.
      const int state = model_.FeatureState(feature.id);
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
    // At most two lines of the description are shown, to fit the five rows kept free below the
    // list.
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
    // Space toggles the feature under the cursor. When the model refuses, only the notice changes.
    if (key.key == Key::kSpace && model_.ToggleFeature(features[cursor].id).refused) {
      frame.notice = Say(engine_, Text::kRefused);
    }
    if (const Choice choice = HandleButtonKey(key, frame); choice != Choice::kNone) return choice;
  }
}

Choice Screens::FolderPage() {
  // The folder is a local copy and reaches the model only through SubmitFolder when the user goes
  // forward.
  std::string folder = model_.InitialFolder();
  char pending = 0;
  Frame frame;
  AddWizardButtons(frame, Text::kNext);
  for (;;) {
    frame.title = Say(engine_, Text::kFolderTitle);
    frame.body = Wrap(Say(engine_, Text::kFolderText));
    frame.body.push_back({});
    const std::string label = " " + Say(engine_, Text::kFolderLabel) + " ";
    // The '_' cursor mark is added before TailOf, so the end being typed at stays in sight when
    // the path is longer than the room.
    const size_t room = static_cast<size_t>(terminal_.Columns()) - label.size() - 2;
    frame.body.push_back({label + TailOf(folder + "_", room), LineStyle::kHighlight});
    Draw(frame);
    frame.notice.clear();
    const KeyPress key = terminal_.ReadKey(-1);
    EditField(folder, key, pending);
    const Choice choice = HandleButtonKey(key, frame);
    // When the model rejects the folder, the page stays and shows a notice. Back and Cancel return
    // without submitting.
    if (choice == Choice::kNext && !model_.SubmitFolder(folder)) {
      frame.notice = Say(engine_, Text::kFolderEmpty);
    } else if (choice != Choice::kNone) {
      return choice;
    }
  }
}

Choice Screens::SummaryPage() {
  Frame frame;
  // Forward is labelled Install here. Its kNext ends the wizard, after which the installation
  // starts.
  AddWizardButtons(frame, Text::kInstall);
  for (;;) {
    frame.title = Say(engine_, Text::kSummaryTitle);
    frame.body = Wrap(Say(engine_, Text::kSummaryText));
    frame.body.push_back({});
    // Each summary item becomes a label followed by its value, wrapped and indented by two blanks.
    for (const pages::SummaryLine& item : model_.Summary()) {
      for (ScreenLine& line : Wrap(Say(engine_, item.label) + " " + item.value, 2)) {
        frame.body.push_back(line);
      }
    }
    Draw(frame);
    if (const Choice choice = HandleButtonKey(terminal_.ReadKey(-1), frame); choice != Choice::kNone) {
      return choice;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// The installation

void Screens::BeginInstallation() {
  // Clears the file, program, status and percentages left from any earlier run before the first
  // draw.
  progress_ = {};
  DrawProgress();
}

void Screens::DrawProgress() {
  Frame frame;
  frame.title = Say(engine_, Text::kProgressTitle);
  const size_t width = static_cast<size_t>(terminal_.Columns());
  const std::string fileLabel = Say(engine_, Text::kProgressFile) + " ";
  // The file name keeps its end when the line is too narrow, leaving room for the label and the
  // margins.
  frame.body.push_back({" " + fileLabel + TailOf(progress_.file, width - fileLabel.size() - 2)});
  // Bars are one column narrower than the screen, like Wrap's width.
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
  // After a confirmed cancel, the notice says the installation is being cancelled instead of
  // naming the keys.
  frame.notice = installationCancelled_ ? Say(engine_, Text::kCancelling)
                                        : Say(engine_, Text::kProgressHint);
  Draw(frame);
  // Records the time of this draw, which OnProgress uses to decide when to draw again.
  progress_.lastDrawn = Clock::now();
}

// Reads without waiting and takes every key already typed. The loop ends once no key is pending.
void Screens::PollCancelDuringInstallation() {
  for (;;) {
    const KeyPress key = terminal_.ReadKey(0);
    if (key.key == Key::kNone) return;
    // Only the first confirmed Escape sends the abort command to the engine. Later Escapes are
    // ignored once `installationCancelled_` is set.
    if (key.key == Key::kEscape && !installationCancelled_ && ConfirmCancel()) {
      installationCancelled_ = true;
      engine_.Send(CM_ABORTINSTALL);
    }
    // Redraws after each key, because a confirmation dialog or a resize has replaced what was on
    // screen.
    DrawProgress();
    // Stops once the terminal is gone, instead of reading from it again.
    if (terminal_.Gone()) return;
  }
}

// A new file starts at 0% and is always drawn at once, without waiting for the redraw interval.
void Screens::OnFileItem(const std::string& targetName) {
  progress_.file = targetName;
  progress_.filePercent = 0;
  PollCancelDuringInstallation();
  DrawProgress();
}

void Screens::OnProgramRun(const std::string& commandLine, const std::string& message) {
  // The engine's message is shown when it gives one. Otherwise the program's command line is shown
  // behind a generic label.
  progress_.program = message.empty() ? Say(engine_, Text::kProgramRun) + " " + commandLine
                                      : message;
  PollCancelDuringInstallation();
  DrawProgress();
}

void Screens::OnProgress(int filePercent, int totalPercent) {
  progress_.filePercent = filePercent;
  progress_.totalPercent = totalPercent;
  PollCancelDuringInstallation();
  // Reports that arrive closer together than the interval update the numbers without drawing. With
  // one report each millisecond, about one in fifty is drawn. A file reaching 100% is always
  // drawn, so a finished file never shows a stale bar.
  if (Clock::now() - progress_.lastDrawn >= kProgressRedrawInterval || filePercent == 100) {
    DrawProgress();
  }
}

bool Screens::ShowStatus(const std::string& text) {
  progress_.status = text;
  DrawProgress();
  // The status is always shown on the progress page, which is why the result is always true.
  return true;
}

bool Screens::HideStatus() {
  progress_.status.clear();
  DrawProgress();
  return true;
}

int Screens::AskVersionConflict(const std::string& fileName) {
  // Each answer pairs the text shown with the TESSALY_CONFLICT_ value returned for it.
  const auto& kAnswers = pages::kConflictAnswers;
  // The file name goes into the text after its variables are expanded, so that a '%' in the
  // name is shown as it is.
  const std::string fileToken = "%" + Texts().Name("ConflictFile") + "%";
  std::string question = Say(engine_, Text::kConflictText);
  // Only the first occurrence of the token is replaced with the file name.
  if (const size_t at = question.find(fileToken); at != std::string::npos) {
    question.replace(at, fileToken.size(), fileName);
  }
  // Once the person has cancelled, the files still asked about are kept until the engine stops.
  if (installationCancelled_) return TESSALY_CONFLICT_KEEP;
  size_t chosen = 0;
  for (;;) {
    // A lost terminal keeps the existing file, the same answer given after a cancel.
    if (terminal_.Gone()) return TESSALY_CONFLICT_KEEP;
    Frame frame;
    frame.title = Say(engine_, Text::kConflictTitle);
    frame.body = Wrap(question);
    frame.body.push_back({});
    for (size_t i = 0; i < kAnswers.size(); ++i) {
      frame.body.push_back({(i == chosen ? " > " : "   ") + std::to_string(i + 1) + ". " +
                                Say(engine_, kAnswers[i].first),
                            i == chosen ? LineStyle::kHighlight : LineStyle::kNormal});
    }
    frame.notice = Say(engine_, Text::kProgressHint);
    Draw(frame);
    const KeyPress key = terminal_.ReadKey(-1);
    switch (key.key) {
      case Key::kUp:
      // Up, Down, Tab and BackTab move the selection with wrap-around, so Up from the first answer
      // selects the last.
      case Key::kBackTab: chosen = (chosen + kAnswers.size() - 1) % kAnswers.size(); break;
      case Key::kDown:
      case Key::kTab: chosen = (chosen + 1) % kAnswers.size(); break;
      case Key::kEnter:
        // Puts the progress page back on the screen before the engine carries on.
        DrawProgress();
        return kAnswers[chosen].second;
      case Key::kChar:
        // Digits 1 to 4 pick an answer directly by its number as listed.
        if (key.text >= '1' && key.text <= '4') {
          DrawProgress();
          return kAnswers[static_cast<size_t>(key.text - '1')].second;
        }
        break;
      case Key::kEscape:
        // Escape here cancels the whole installation, not just the question. After a confirmed
        // Yes, this file is kept too.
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
  // No is the default, and a lost terminal also answers No, so the reboot is never started without
  // an answer.
  const bool now = Confirm(Say(engine_, Text::kRebootTitle), Say(engine_, Text::kRebootText),
                           false, false);
  // Remembered so the finish page can tell the user to reboot later.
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
  // A finish page hidden in the settings ends without drawing anything. The cancelled message
  // above is still shown.
  if (model_.settings().Hidden("finish")) return;
  frame.body = Wrap(Say(engine_, succeeded ? Text::kFinishDone : Text::kFinishFailed));
  // The reboot reminder is added only after a successful installation where the user declined to
  // reboot now.
  if (succeeded && rebootLater_) {
    frame.body.push_back({});
    for (ScreenLine& line : Wrap(Say(engine_, Text::kFinishRebootLater))) {
      frame.body.push_back(line);
    }
  }
  frame.notice = Say(engine_, Text::kFinishHint);
  frame.buttons = {Say(engine_, Text::kFinish)};
  // The page waits for Enter, Escape or Space. Other keys, such as a resize, just redraw it.
  for (;;) {
    Draw(frame);
    // With the terminal gone, the page returns instead of waiting for a key that cannot arrive.
    if (terminal_.Gone()) return;
    const Key key = terminal_.ReadKey(-1).key;
    if (key == Key::kEnter || key == Key::kEscape || key == Key::kSpace) return;
  }
}

}  // namespace tessaly::tui

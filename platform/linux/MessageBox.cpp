/*
 * Presents a message box on the terminal while also creating a real popup window for it.
 * MessageBox sizes and shows a dialog-class window and prints the caption, text and buttons to
 * stderr. It takes the answer from TESSALY_MSGBOX_ANSWERS, else from an interactive stdin, else
 * the style's default button. It then echoes the choice, may append it as a JSON line to
 * TESSALY_MSGBOX_LOG, and destroys the window before returning the button id. A recursive mutex
 * serialises boxes across threads, and the scripted-answer position persists between boxes.
 */
#include "platform/MessageBox.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>

#include "platform/Codepage.h"
#include "platform/MessageQueue.h"
#include "platform/Window.h"
#include "platform/WindowsConstants.h"

namespace tessaly::host {

namespace {

// One box at a time in the process; the same thread may open another one from a message it
// handles while asking.
std::recursive_mutex& BoxMutex() {
  static std::recursive_mutex mutex;
  return mutex;
}

// The position in TESSALY_MSGBOX_ANSWERS; starts again when the variable changes.
struct ScriptedAnswers {
  std::string source;
  // Index of the entry the next scripted box consumes; every box advances it by one, even when its
  // entry is empty or matches no button.
  size_t next = 0;
};

ScriptedAnswers& Script() {
  static ScriptedAnswers script;
  return script;
}

std::string Lower(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

std::string Trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(first, last - first + 1));
}

// A button by its name or an unambiguous beginning of it ("y", "canc"), without regard to case.
std::optional<MessageBoxButton> MatchButton(const std::vector<MessageBoxButton>& buttons,
                                            std::string_view answer) {
  const std::string wanted = Lower(Trimmed(answer));
  if (wanted.empty()) return std::nullopt;
  std::optional<MessageBoxButton> match;
  // Exact name or lowered label matches return at once; prefixes are checked only against the
  // name, and a prefix that two buttons share yields no button.
  int prefixMatches = 0;
  for (const MessageBoxButton& button : buttons) {
    if (button.name == wanted || Lower(button.label) == wanted) return button;
    if (button.name.substr(0, wanted.size()) == wanted) {
      match = button;
      ++prefixMatches;
    }
  }
  return prefixMatches == 1 ? match : std::nullopt;
}

MessageBoxButton ButtonById(const std::vector<MessageBoxButton>& buttons, int id) {
  for (const MessageBoxButton& button : buttons) {
    if (button.id == id) return button;
  }
  // An id that no button has falls back to the first button, so the list must not be empty.
  return buttons.front();
}

// Windows breaks lines at CR LF, CR and LF alike.
std::vector<std::string> Lines(std::string_view text) {
  // Starting with one empty line makes empty text one line and a trailing break add a final empty
  // line: "a\r\nb\r" gives "a", "b", "".
  std::vector<std::string> lines(1);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      lines.emplace_back();
    } else {
      lines.back() += text[i];
    }
  }
  return lines;
}

// The box's rectangle: sized for its text as a box with an 8-point font would be, centred over the
// owner (over the screen without one) and kept on the screen.
Rect BoxRectangle(WindowHandle owner, std::string_view caption, std::string_view text,
                  size_t buttonCount) {
  const std::vector<std::string> lines = Lines(text);
  size_t longest = 0;
  for (const std::string& line : lines) longest = std::max(longest, line.size());
  // Estimates 6 units per text character, 7 per caption character and 81 per button; a
  // 40-character line, two buttons and a short caption give max(240, 162) + 60 = 300.
  const int64_t contentWidth =
      std::max({static_cast<int64_t>(longest) * 6, static_cast<int64_t>(caption.size()) * 7,
                static_cast<int64_t>(buttonCount) * 81});
  const int32_t width = static_cast<int32_t>(std::clamp<int64_t>(contentWidth + 60, 120, kScreenWidth));
  // 13 units per line plus 96, kept between 120 and the screen height; three lines give 135.
  const int32_t height =
      static_cast<int32_t>(std::clamp<int64_t>(static_cast<int64_t>(lines.size()) * 13 + 96, 120, kScreenHeight));
  Rect around{0, 0, kScreenWidth, kScreenHeight};
  if (const std::optional<Rect> ownerRect = owner ? GetWindowRect(owner) : std::nullopt) {
    around = *ownerRect;
  }
  int32_t left = around.left + (around.width() - width) / 2;
  int32_t top = around.top + (around.height() - height) / 2;
  // Clamping after centring keeps a box over an owner near an edge fully on the screen; width
  // never exceeds kScreenWidth, so the upper bound is not negative.
  left = std::clamp(left, 0, kScreenWidth - width);
  top = std::clamp(top, 0, kScreenHeight - height);
  return {left, top, left + width, top + height};
}

std::string JsonString(std::string_view utf8) {
  std::string out = "\"";
  for (const char c : utf8) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        if (byte < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
          out += escaped;
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

// One line, appended with a single write so that boxes of several processes do not interleave.
void LogBox(std::string_view caption, std::string_view text, uint32_t style,
            std::string_view answer) {
  const char* path = std::getenv("TESSALY_MSGBOX_LOG");
  if (!path || !*path) return;
  const std::string line = "{\"caption\":" + JsonString(AnsiToUtf8(caption)) +
                           ",\"text\":" + JsonString(AnsiToUtf8(text)) +
                           ",\"style\":" + std::to_string(style) +
                           ",\"answer\":" + JsonString(answer) + "}\n";
  const int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    std::fprintf(stderr, "warning: cannot write the message box log \"%s\"\n", path);
    return;
  }
  // O_APPEND puts each write at the current end of the file; a short or failed write is ignored.
  [[maybe_unused]] const ssize_t written = ::write(fd, line.data(), line.size());
  ::close(fd);
}

void PrintBox(std::string_view caption, std::string_view text,
              const std::vector<MessageBoxButton>& buttons, const MessageBoxButton& fallback) {
  std::string out = "\n== ";
  out += AnsiToUtf8(caption);
  out += " ==\n";
  for (const std::string& line : Lines(text)) out += AnsiToUtf8(line) + "\n";
  out += "Buttons:";
  for (const MessageBoxButton& button : buttons) {
    const bool isDefault = button.id == fallback.id;
    out += isDefault ? " [" : " ";
    out += button.label;
    if (isDefault) out += ']';
  }
  out += '\n';
  std::fputs(out.c_str(), stderr);
  std::fflush(stderr);
}

// Reads one line from the terminal while handling the messages other threads send to this thread.
// Empty when the input ended.
std::optional<std::string> ReadAnswerLine() {
  std::string line;
  for (;;) {
    pollfd input{STDIN_FILENO, POLLIN, 0};
    // Waiting in 20 ms slices lets messages sent to this thread be handled while the user has not
    // typed yet.
    const int ready = ::poll(&input, 1, 20);
    if (ready == 0) {
      Message ignored;
      PeekMessage(ignored, PM_NOREMOVE);  // handles sent messages, leaves posted ones
      continue;
    }
    if (ready < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    char c = 0;
    // Reading single bytes takes nothing past the newline from stdin, leaving later input for the
    // next box.
    const ssize_t got = ::read(STDIN_FILENO, &c, 1);
    if (got < 0 && errno == EINTR) continue;
    // End of input still returns a partial line as an answer; only an empty line reports the end.
    if (got <= 0) return line.empty() ? std::nullopt : std::optional<std::string>(line);
    if (c == '\n') return line;
    line += c;
  }
}

MessageBoxButton AskOnTerminal(const std::vector<MessageBoxButton>& buttons,
                               const MessageBoxButton& fallback) {
  std::string choices;
  for (const MessageBoxButton& button : buttons) {
    if (!choices.empty()) choices += '/';
    choices += button.label;
  }
  for (;;) {
    std::fprintf(stderr, "Answer (%s; Enter for %s): ", choices.c_str(),
                 std::string(fallback.label).c_str());
    std::fflush(stderr);
    const std::optional<std::string> line = ReadAnswerLine();
    // End of input takes the default after finishing the prompt line; an unmatched answer prints a
    // notice and asks again.
    if (!line) {
      std::fputc('\n', stderr);
      return fallback;
    }
    if (Trimmed(*line).empty()) return fallback;
    if (const auto button = MatchButton(buttons, *line)) return *button;
    std::fprintf(stderr, "\"%s\" is not one of the buttons.\n", Trimmed(*line).c_str());
  }
}

MessageBoxButton ScriptedAnswer(std::string_view source, const std::vector<MessageBoxButton>& buttons,
                                const MessageBoxButton& fallback) {
  ScriptedAnswers& script = Script();
  // A changed variable restarts the list from its first entry.
  if (script.source != source) {
    script.source = source;
    script.next = 0;
  }
  // The answer for this box is the script.next-th entry of the list.
  size_t index = 0;
  size_t start = 0;
  for (;;) {
    const size_t comma = source.find(',', start);
    const std::string_view entry =
        source.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    // With "yes,,no" the first box gets yes, the second its default, the third no, and every later
    // box its default.
    if (index == script.next) {
      ++script.next;
      if (Trimmed(entry).empty()) return fallback;  // "yes,,no": the second box takes its default
      if (const auto button = MatchButton(buttons, entry)) return *button;
      std::fprintf(stderr, "warning: the answer \"%s\" is not a button of this box; taking %s\n",
                   Trimmed(entry).c_str(), std::string(fallback.label).c_str());
      return fallback;
    }
    if (comma == std::string_view::npos) break;
    start = comma + 1;
    ++index;
  }
  return fallback;  // the list is used up
}

}  // namespace

int MessageBox(WindowHandle owner, std::string_view text, std::string_view caption,
               uint32_t style) {
  std::lock_guard lock(BoxMutex());
  const std::vector<MessageBoxButton> buttons = MessageBoxButtons(style);
  const MessageBoxButton fallback = ButtonById(buttons, MessageBoxDefaultAnswer(style));
  // A handle that no longer names a window is dropped, so the box centres over the screen and has
  // no parent.
  if (owner && !IsWindow(owner)) owner = 0;

  const Rect rect = BoxRectangle(owner, caption, text, buttons.size());
  CreateWindowParams params;
  params.className = std::string(kDialogClass);
  params.windowName = std::string(caption);
  params.style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
  params.x = rect.left;
  params.y = rect.top;
  params.width = rect.width();
  params.height = rect.height();
  params.parent = owner;
  const WindowHandle box = CreateWindowEx(params);
  CallCbtHooks(HCBT_ACTIVATE, box, 0);
  ShowWindow(box, SW_SHOW);

  PrintBox(caption, text, buttons, fallback);
  MessageBoxButton answer = fallback;
  // The script takes precedence over the terminal even when set but empty, which gives the
  // default; with neither, the default is taken without waiting.
  if (const char* script = std::getenv("TESSALY_MSGBOX_ANSWERS")) {
    answer = ScriptedAnswer(script, buttons, fallback);
  } else if (isatty(STDIN_FILENO) == 1) {
    answer = AskOnTerminal(buttons, fallback);
  }
  std::fprintf(stderr, "-> %s\n", std::string(answer.label).c_str());
  std::fflush(stderr);
  LogBox(caption, text, style, answer.name);

  // The window exists only while the answer is sought; it is destroyed whichever source gave the
  // answer.
  DestroyWindow(box);
  return answer.id;
}

}  // namespace tessaly::host

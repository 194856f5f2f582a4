#include "install/Autoexec.h"

#include "platform/Codepage.h"

namespace tessaly {

namespace {

constexpr char kCtrlZ = '\x1A';
constexpr std::string_view kNewLine = "\r\n";

struct BatchLine {
  std::string_view text;        // without its line end
  std::string_view terminator;  // "\r\n", "\n", "\r" or empty for a last line without one
};

// Calls onLine(BatchLine) for every line of `text`.
template <typename OnLine>
void ForEachBatchLine(std::string_view text, OnLine&& onLine) {
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      onLine(BatchLine{text.substr(start), {}});
      return;
    }
    const size_t next = text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n'
                            ? end + 2
                            : end + 1;
    onLine(BatchLine{text.substr(start, end - start), text.substr(end, next - end)});
    start = next;
  }
}

// The text without blanks and control bytes at its ends, as Trim cuts them.
std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
  return text;
}

// The value a SET line assigns to `name`, or nothing when the line sets another variable or is no
// SET line.
std::optional<std::string_view> AssignedValue(std::string_view line, std::string_view name) {
  const std::string_view trimmed = Trimmed(line);
  if (trimmed.size() < 4 || !host::AnsiSameText(trimmed.substr(0, 4), "SET ")) return std::nullopt;
  const std::string_view rest = Trimmed(trimmed.substr(4));
  if (!host::AnsiSameText(rest.substr(0, rest.find('=')), name)) return std::nullopt;
  // The value as it stands in the line, so that blanks inside it survive.
  const size_t equals = line.find('=');
  return equals == std::string_view::npos ? std::string_view() : line.substr(equals + 1);
}

// The part of the file that command.com reads, and what follows a Ctrl-Z.
std::pair<std::string_view, std::string_view> SplitAtCtrlZ(std::string_view text) {
  const size_t end = text.find(kCtrlZ);
  if (end == std::string_view::npos) return {text, {}};
  return {text.substr(0, end), text.substr(end)};
}

}  // namespace

bool IsAutoexecAssignment(std::string_view name, std::string_view value) {
  constexpr std::string_view kNeverInName = std::string_view("=\r\n\x1A\0<>|", 8);
  constexpr std::string_view kNeverInValue = std::string_view("\r\n\x1A\0<>|", 7);
  return !name.empty() && Trimmed(name) == name &&
         name.find_first_of(kNeverInName) == std::string_view::npos &&
         value.find_first_of(kNeverInValue) == std::string_view::npos;
}

std::optional<std::string> AutoexecValue(std::string_view text, std::string_view name) {
  std::optional<std::string> value;
  ForEachBatchLine(SplitAtCtrlZ(text).first, [&](const BatchLine& line) {
    if (const std::optional<std::string_view> assigned = AssignedValue(line.text, name)) {
      value = std::string(*assigned);
    }
  });
  return value;
}

std::string RewriteAutoexec(std::string_view text, std::string_view name, std::string_view value) {
  const auto [body, tail] = SplitAtCtrlZ(text);
  std::string assignment = "SET ";
  assignment.append(name).append("=").append(value);

  std::string result;
  result.reserve(text.size() + assignment.size() + kNewLine.size());
  bool matched = false;
  bool lastLineOpen = false;  // the last line copied has no line end
  ForEachBatchLine(body, [&](const BatchLine& line) {
    if (AssignedValue(line.text, name)) {
      matched = true;
      if (value.empty()) return;
      result.append(assignment);
      result.append(line.terminator.empty() ? kNewLine : line.terminator);
      lastLineOpen = false;
      return;
    }
    result.append(line.text).append(line.terminator);
    lastLineOpen = line.terminator.empty();
  });
  if (!matched && !value.empty()) {
    if (lastLineOpen) result.append(kNewLine);
    result.append(assignment).append(kNewLine);
  }
  result.append(tail);
  return result;
}

}  // namespace tessaly

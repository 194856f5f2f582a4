#include "engine/CommandLine.h"

#include "support/StrUtils.h"

namespace tessaly {

namespace {

bool IsSwitchCharacter(char c) { return c == '/' || c == '-'; }

// One pair of double quotes around the text removed: the opening one, and the closing one when
// the text ends in it.
std::string Dequoted(std::string_view text) {
  if (text.empty() || text.front() != '"') return std::string(text);
  text.remove_prefix(1);
  if (!text.empty() && text.back() == '"') text.remove_suffix(1);
  return std::string(text);
}

}  // namespace

const std::string& CommandLine::Param(size_t index) const {
  static const std::string none;
  return index < arguments_.size() ? arguments_[index] : none;
}

bool CommandLine::HasSwitch(std::string_view name) const {
  for (size_t i = 1; i < arguments_.size(); ++i) {
    if (IsSwitch(arguments_[i], name)) return true;
  }
  return false;
}

std::optional<std::string> CommandLine::ResumeFolder() const {
  static constexpr size_t kSwitchLength = 8;  // "/resume:"
  for (size_t i = 1; i < arguments_.size(); ++i) {
    const std::string& argument = arguments_[i];
    if (argument.size() < 2 || !IsSwitchCharacter(argument[0])) continue;
    if (!WildcardMatch(std::string_view(argument).substr(1), "resume:*", true)) continue;
    return Dequoted(std::string_view(argument).substr(kSwitchLength));
  }
  return std::nullopt;
}

}  // namespace tessaly

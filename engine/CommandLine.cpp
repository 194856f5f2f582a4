/*
 * Answers questions about the stored argument list by scanning it from argument 1 on each call, so
 * argument 0, the program, is never taken for a switch or an assignment. Switches start with '/'
 * or '-' and are matched by name with WildcardMatch. A value after a switch's colon loses one pair
 * of double quotes through Dequoted. Bare NAME=VALUE arguments become assignments, and
 * UnknownSwitches checks each switch against the two name tables.
 */
#include "engine/CommandLine.h"

#include "support/StrUtils.h"

namespace tessaly {

namespace {

bool IsSwitchCharacter(char c) { return c == '/' || c == '-'; }

// One pair of double quotes around the text removed: the opening one, and the closing one when
// the text ends in it.
std::string Dequoted(std::string_view text) {
  // A quoted C:\a b comes back as C:\a b. An unclosed quote before abc gives abc, and a lone quote
  // gives an empty string. Text that does not start with a quote comes back unchanged.
  if (text.empty() || text.front() != '"') return std::string(text);
  text.remove_prefix(1);
  if (!text.empty() && text.back() == '"') text.remove_suffix(1);
  return std::string(text);
}

// The switches with a value after a colon, and the plain ones.
constexpr std::string_view kValueSwitches[] = {"resume", "log", "password", "settings", "statedigest"};
constexpr std::string_view kPlainSwitches[] = {"s", "repair"};

}  // namespace

const std::string& CommandLine::Param(size_t index) const {
  // A static empty string lets an out-of-range index return a reference that stays valid, just
  // like the in-range ones.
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
    // The pattern needs at least seven characters after the switch character, so the argument has
    // eight or more and the cut at eight below stays in range. For example, -resume:"D:\tmp"
    // yields D:\tmp.
    if (!WildcardMatch(std::string_view(argument).substr(1), "resume:*", true)) continue;
    return Dequoted(std::string_view(argument).substr(kSwitchLength));
  }
  return std::nullopt;
}

std::optional<std::string> CommandLine::SwitchValue(std::string_view name) const {
  for (size_t i = 1; i < arguments_.size(); ++i) {
    const std::string_view argument = arguments_[i];
    // The size check makes the colon position safe to read. For the name log, /log:x.txt has at
    // least five characters, index 4 holds the colon, characters 1 to 3 are compared with the
    // name, and the value is x.txt.
    if (argument.size() < name.size() + 2 || !IsSwitchCharacter(argument[0])) continue;
    if (argument[name.size() + 1] != ':' ||
        !WildcardMatch(argument.substr(1, name.size()), name, true)) {
      continue;
    }
    return Dequoted(argument.substr(name.size() + 2));
  }
  return std::nullopt;
}

std::vector<std::pair<std::string, std::string>> CommandLine::Assignments() const {
  std::vector<std::pair<std::string, std::string>> assignments;
  for (size_t i = 1; i < arguments_.size(); ++i) {
    const std::string_view argument = arguments_[i];
    if (argument.empty() || IsSwitchCharacter(argument[0])) continue;
    const size_t equals = argument.find('=');
    // A leading '=' would leave an empty name, so that argument is skipped. Only the first '='
    // splits, so A=b=c gives the name A and the value b=c.
    if (equals == 0 || equals == std::string_view::npos) continue;
    const std::string_view name = argument.substr(0, equals);
    if (name.find_first_of(" \t\\/:\"") != std::string_view::npos) continue;
    assignments.emplace_back(std::string(name), Dequoted(argument.substr(equals + 1)));
  }
  return assignments;
}

std::vector<std::string> CommandLine::UnknownSwitches() const {
  std::vector<std::string> unknown;
  for (size_t i = 1; i < arguments_.size(); ++i) {
    const std::string_view argument = arguments_[i];
    if (argument.size() < 2 || !IsSwitchCharacter(argument[0])) continue;
    const std::string_view body = argument.substr(1);
    bool known = false;
    // A plain name must match the whole body, so /s is known but /sx is not. A value name needs a
    // colon right after it, so /resume without one is reported as unknown, while /resume: with
    // nothing after it is known.
    for (std::string_view name : kPlainSwitches) known = known || WildcardMatch(body, name, true);
    for (std::string_view name : kValueSwitches) {
      known = known || (body.size() > name.size() && body[name.size()] == ':' &&
                        WildcardMatch(body.substr(0, name.size()), name, true));
    }
    if (!known) unknown.emplace_back(argument);
  }
  return unknown;
}

}  // namespace tessaly

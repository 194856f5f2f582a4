/*
 * Presents the host's case-sensitive UTF-8 environment as a case-insensitive one in the ANSI code
 * page. HostSpellings collects every host name that equals the requested one ignoring case, with
 * the exact spelling first. Lookups read the first of these, setting overwrites it or adds the
 * name as given, and unsetting removes every spelling. All public functions hold one mutex while
 * they touch the environment.
 */
#include "platform/Environment.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <mutex>

#include "platform/Codepage.h"

extern char** environ;

namespace tessaly::host {

namespace {

// setenv and getenv are not safe against each other across threads; every use here takes this.
std::mutex& EnvironmentMutex() {
  static std::mutex mutex;
  return mutex;
}


// The host spellings of `name` in the host's order, the exact one first. Called with the mutex held.
std::vector<std::string> HostSpellings(std::string_view ansiName) {
  const std::string exact = AnsiToUtf8(ansiName);
  std::vector<std::string> found;
  bool exactFound = false;
  for (char** entry = environ; entry && *entry; ++entry) {
    const char* equals = std::strchr(*entry, '=');
    if (!equals || equals == *entry) continue;
    const std::string_view hostName(*entry, static_cast<size_t>(equals - *entry));
    if (hostName == exact) {
      exactFound = true;
    } else if (AnsiSameText(Utf8ToAnsi(hostName), ansiName)) {
      found.emplace_back(hostName);
    }
  }
  // The exact spelling goes first, so it is the one that is read and overwritten.
  if (exactFound) found.insert(found.begin(), exact);
  return found;
}

std::optional<std::string> Lookup(std::string_view ansiName) {
  const std::vector<std::string> spellings = HostSpellings(ansiName);
  if (spellings.empty()) return std::nullopt;
  const char* value = ::getenv(spellings.front().c_str());
  if (!value) return std::nullopt;
  return Utf8ToAnsi(value);
}

// An '=' would be taken as the end of the name in an environment entry.
bool IsValidName(std::string_view name) { return !name.empty() && name.find('=') == std::string_view::npos; }

}  // namespace

std::optional<std::string> GetEnvironmentVariable(std::string_view name) {
  if (!IsValidName(name)) return std::nullopt;
  std::lock_guard<std::mutex> lock(EnvironmentMutex());
  return Lookup(name);
}

bool SetEnvironmentVariable(std::string_view name, std::optional<std::string_view> value) {
  if (!IsValidName(name) || name.find('\0') != std::string_view::npos) return false;
  if (value && value->find('\0') != std::string_view::npos) return false;
  std::lock_guard<std::mutex> lock(EnvironmentMutex());
  const std::vector<std::string> spellings = HostSpellings(name);
  if (!value) {
    // Every spelling is removed, so no other case of the name is found afterwards.
    for (const std::string& spelling : spellings) ::unsetenv(spelling.c_str());
    return true;
  }
  const std::string hostName = spellings.empty() ? AnsiToUtf8(name) : spellings.front();
  return ::setenv(hostName.c_str(), AnsiToUtf8(*value).c_str(), 1) == 0;
}

std::string ExpandEnvironmentStrings(std::string_view text) {
  std::lock_guard<std::mutex> lock(EnvironmentMutex());
  std::string out;
  out.reserve(text.size());
  size_t position = 0;
  while (position < text.size()) {
    const size_t open = text.find('%', position);
    if (open == std::string_view::npos) {
      out.append(text.substr(position));
      break;
    }
    out.append(text.substr(position, open - position));
    const size_t close = text.find('%', open + 1);
    // A "%" with no closing one is copied along with the rest of the text.
    if (close == std::string_view::npos) {
      out.append(text.substr(open));
      break;
    }
    const std::string_view name = text.substr(open + 1, close - open - 1);
    // An unset or invalid name, such as the empty one of "%%", leaves its text in place. For
    // example, "%Y%Z%" with Y unset gives "%Y" followed by Z's value.
    const std::optional<std::string> value = IsValidName(name) ? Lookup(name) : std::nullopt;
    if (value) {
      out += *value;
      position = close + 1;
    } else {
      // Windows copies "%NAME" and starts again at the closing "%".
      out.append(text.substr(open, close - open));
      position = close;
    }
  }
  return out;
}

std::vector<std::string> EnvironmentStrings() {
  std::lock_guard<std::mutex> lock(EnvironmentMutex());
  std::vector<std::string> lines;
  // Each entry is converted whole, as "NAME=value", in host order.
  for (char** entry = environ; entry && *entry; ++entry) lines.push_back(Utf8ToAnsi(*entry));
  return lines;
}

}  // namespace tessaly::host

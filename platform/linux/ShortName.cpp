#include "platform/ShortName.h"

#include <algorithm>
#include <cstdint>
#include <unordered_set>

#include "platform/Codepage.h"

namespace tessaly::host {

namespace {

constexpr std::string_view kInvalidShortNameCharacters = " \"*+,/:;<=>?[\\]|";
constexpr char kHashAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345";
constexpr unsigned kHashValues = 1u << 15;  // three characters of 5 bits

bool IsInvalidCharacter(char c) {
  return static_cast<unsigned char>(c) < 0x20 || kInvalidShortNameCharacters.find(c) != std::string_view::npos;
}

bool IsDoubleByteCodePage() {
  const unsigned page = AnsiCodePage();
  return page == 932 || page == 936 || page == 949 || page == 950;
}

// FNV-1a over the upper-cased name, folded to 15 bits: the same name, in any case, always hashes
// alike.
unsigned NameHash(std::string_view name) {
  uint32_t hash = 2166136261u;
  for (char c : AnsiUpper(name)) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 16777619u;
  }
  return (hash ^ (hash >> 15) ^ (hash >> 30)) & (kHashValues - 1);
}

// Up to `limit` characters of `part` fit for a short name. In double-byte code pages a byte of a
// wide character would be cut in half, so those bytes become "_" as well.
std::string ShortNamePart(std::string_view part, size_t limit) {
  const bool doubleByte = IsDoubleByteCodePage();
  std::string out;
  for (char c : part) {
    if (out.size() == limit) break;
    if (c == ' ' || c == '.') continue;
    if (IsInvalidCharacter(c) || (doubleByte && static_cast<unsigned char>(c) >= 0x80)) {
      out += '_';
    } else {
      out += AnsiUpper(c);
    }
  }
  return out;
}

}  // namespace

bool IsValidShortName(std::string_view name) {
  if (name == "." || name == "..") return true;
  if (name.empty() || name.size() > 12) return false;
  for (char c : name) {
    if (c != '.' && IsInvalidCharacter(c)) return false;
  }
  const size_t dot = name.find('.');
  if (dot == std::string_view::npos) return name.size() <= 8;
  if (dot == 0 || dot > 8 || name.find('.', dot + 1) != std::string_view::npos) return false;
  const size_t extension = name.size() - dot - 1;
  return extension >= 1 && extension <= 3;
}

bool IsMangledShortName(std::string_view name) {
  if (!IsValidShortName(name)) return false;
  const std::string_view base = name.substr(0, name.find('.'));
  if (base.size() != 8 || base[4] != '~') return false;
  const std::string_view alphabet(kHashAlphabet);
  for (size_t i = 5; i < 8; ++i) {
    if (alphabet.find(AnsiUpper(base[i])) == std::string_view::npos) return false;
  }
  return true;
}

std::string MangledShortName(std::string_view name, unsigned attempt) {
  const size_t dot = name.rfind('.');
  const std::string_view base = dot == std::string_view::npos ? name : name.substr(0, dot);
  const std::string_view extension = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);

  std::string result = ShortNamePart(base, 4);
  while (result.size() < 5) result += '~';
  const unsigned hash = (NameHash(name) + attempt) & (kHashValues - 1);
  result += kHashAlphabet[(hash >> 10) & 31];
  result += kHashAlphabet[(hash >> 5) & 31];
  result += kHashAlphabet[hash & 31];
  if (const std::string ext = ShortNamePart(extension, 3); !ext.empty()) result += "." + ext;
  return result;
}

std::vector<std::string> AssignShortNames(const std::vector<std::string>& names) {
  std::vector<std::string> result(names.size());
  std::unordered_set<std::string> taken;
  std::vector<size_t> longNames;
  for (size_t i = 0; i < names.size(); ++i) {
    if (IsValidShortName(names[i])) {
      result[i] = names[i];
      taken.insert(AnsiUpper(names[i]));
    } else {
      longNames.push_back(i);
    }
  }
  // A fixed order makes the outcome independent of the order in which the host lists the folder.
  std::sort(longNames.begin(), longNames.end(), [&](size_t a, size_t b) {
    const int order = AnsiCompareText(names[a], names[b]);
    return order != 0 ? order < 0 : names[a] < names[b];
  });
  for (size_t index : longNames) {
    for (unsigned attempt = 0; attempt < kHashValues; ++attempt) {
      std::string candidate = MangledShortName(names[index], attempt);
      if (taken.insert(AnsiUpper(candidate)).second) {
        result[index] = std::move(candidate);
        break;
      }
    }
    // Only a folder with more than 32768 names of one prefix and extension runs out; the long name
    // then stands for itself.
    if (result[index].empty()) result[index] = names[index];
  }
  return result;
}

}  // namespace tessaly::host

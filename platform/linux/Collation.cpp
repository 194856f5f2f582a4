#include "platform/Collation.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Codepage.h"
#include "platform/Threading.h"

namespace tessaly::host {

namespace {

// The ranges of primary weights, in the order the groups sort.
enum : uint32_t {
  kSymbols = 0x10000,       // punctuation and symbols of kSymbolOrder, in its order
  kOtherSymbols = 0x20000,  // the remaining symbols, by Unicode value
  kDigits = 0x40000,        // 4 per digit value, leaving room for the fractions between them
  kLetters = 0x50000,       // the base letters in their order (AsciiLetterIndex, kLetterTable)
  kOtherLetters = 0x60000,  // letters of other scripts, by Unicode value
};

// Punctuation and symbols of the single-byte code pages in their sorting order; U+02C6 (modifier
// circumflex) sorts as "^".
constexpr std::u16string_view kSymbolOrder =
    u" \u05BE\u00A0\t\n\v\f\r!\"#$%&()*,./:;?@[\\]^_`{|}~\u00A1\u00A6\u00A8\u0385\u00AF\u00B4"
    u"\u00B8\u00BF\u02C7\u02D8\u02D9\u02DB\u02DC\u02DD\u0384\u05C3\u05F3\u05F4\u060C\u061B\u061F\u2017"
    u"\u2018\u2019\u201A\u201C\u201D\u201E\u2039\u203A\u00A2\u00A3\u00A4\u00A5\u20A7\u20AC\u0E3F"
    u"\u20AA\u20AB+\u2219<=>\u00B1\u00AB\u00BB\u00D7\u00F7\u221A\u2229\u2248\u2261\u2264\u2265"
    u"\u2310\u2320\u2321\u25A0\u2500\u2550\u2502\u2551\u250C\u2552\u2553\u2554\u2510\u2555\u2556"
    u"\u2557\u2514\u2558\u2559\u255A\u2518\u255B\u255C\u255D\u251C\u255E\u255F\u2560\u2524\u2561"
    u"\u2562\u2563\u252C\u2564\u2565\u2566\u2534\u2567\u2568\u2569\u253C\u256A\u256B\u256C\u2580"
    u"\u2584\u258C\u2590\u2588\u2591\u2592\u2593\u00A7\u00A9\u00AC\u00AE\u00B0\u00B5\u00B6"
    u"\u00B7\u2026\u2020\u2021\u2022\u2030";

// The base letters, in order: Latin "a" to "z" with "ŋ" after "n", then Greek,
// then Cyrillic. The index of an ASCII letter is computed (AsciiLetterIndex); the others come from
// kLetterTable below.
constexpr uint32_t AsciiLetterIndex(char16_t lower) {
  return static_cast<uint32_t>(lower - u'a') + (lower > u'n' ? 1 : 0);
}

// Diacritic weights: what sets an accented letter after its base and its fellows. Greater sorts
// later; marks on one letter add up.
enum Diacritic : uint8_t {
  kNoDiacritic = 0,
  kVariant = 1,  // "ı", "ª", "º", "ⁿ", superscript digits: the nearest to the plain character
  kOtherDigit = 2,
  kAcute = 2,
  kGrave = 3,
  kDotAbove = 4,
  kCircumflex = 6,
  kDiaeresis = 7,
  kCaron = 8,
  kBreve = 9,
  kMacron = 10,
  kTilde = 11,
  kRing = 12,
  kCedilla = 13,
  kCommaBelow = 14,
  kOgonek = 15,
  kDoubleAcute = 16,
  kHorn = 18,
  kHookAbove = 20,
  kDotBelow = 21,
  kOtherMark = 26,  // also "ƒ", the last of the "f"s
  kFullWidth = 27,
};

// A precomposed letter: its base letter's index in the letter order and its diacritic weight.
// Sorted by code; both cases of a letter are listed, so case never counts.
struct Letter {
  char16_t code;
  uint8_t letter;
  uint8_t diacritic;
};
constexpr Letter kLetterTable[] = {
    {0x00AA, 0, 1}, {0x00BA, 15, 1}, {0x00C0, 0, 3}, {0x00C1, 0, 2}, {0x00C2, 0, 6},
    {0x00C3, 0, 11}, {0x00C4, 0, 7}, {0x00C5, 0, 12}, {0x00C7, 2, 13}, {0x00C8, 4, 3},
    {0x00C9, 4, 2}, {0x00CA, 4, 6}, {0x00CB, 4, 7}, {0x00CC, 8, 3}, {0x00CD, 8, 2}, {0x00CE, 8, 6},
    {0x00CF, 8, 7}, {0x00D0, 3, 19}, {0x00D1, 13, 11}, {0x00D2, 15, 3}, {0x00D3, 15, 2},
    {0x00D4, 15, 6}, {0x00D5, 15, 11}, {0x00D6, 15, 7}, {0x00D8, 15, 17}, {0x00D9, 21, 3},
    {0x00DA, 21, 2}, {0x00DB, 21, 6}, {0x00DC, 21, 7}, {0x00DD, 25, 2}, {0x00E0, 0, 3},
    {0x00E1, 0, 2}, {0x00E2, 0, 6}, {0x00E3, 0, 11}, {0x00E4, 0, 7}, {0x00E5, 0, 12},
    {0x00E7, 2, 13}, {0x00E8, 4, 3}, {0x00E9, 4, 2}, {0x00EA, 4, 6}, {0x00EB, 4, 7},
    {0x00EC, 8, 3}, {0x00ED, 8, 2}, {0x00EE, 8, 6}, {0x00EF, 8, 7}, {0x00F0, 3, 19},
    {0x00F1, 13, 11}, {0x00F2, 15, 3}, {0x00F3, 15, 2}, {0x00F4, 15, 6}, {0x00F5, 15, 11},
    {0x00F6, 15, 7}, {0x00F8, 15, 17}, {0x00F9, 21, 3}, {0x00FA, 21, 2}, {0x00FB, 21, 6},
    {0x00FC, 21, 7}, {0x00FD, 25, 2}, {0x00FF, 25, 7}, {0x0100, 0, 10}, {0x0101, 0, 10},
    {0x0102, 0, 9}, {0x0103, 0, 9}, {0x0104, 0, 15}, {0x0105, 0, 15}, {0x0106, 2, 2},
    {0x0107, 2, 2}, {0x0108, 2, 6}, {0x0109, 2, 6}, {0x010A, 2, 4}, {0x010B, 2, 4}, {0x010C, 2, 8},
    {0x010D, 2, 8}, {0x010E, 3, 8}, {0x010F, 3, 8}, {0x0110, 3, 17}, {0x0111, 3, 17},
    {0x0112, 4, 10}, {0x0113, 4, 10}, {0x0114, 4, 9}, {0x0115, 4, 9}, {0x0116, 4, 4},
    {0x0117, 4, 4}, {0x0118, 4, 15}, {0x0119, 4, 15}, {0x011A, 4, 8}, {0x011B, 4, 8},
    {0x011C, 6, 6}, {0x011D, 6, 6}, {0x011E, 6, 9}, {0x011F, 6, 9}, {0x0120, 6, 4}, {0x0121, 6, 4},
    {0x0122, 6, 13}, {0x0123, 6, 13}, {0x0124, 7, 6}, {0x0125, 7, 6}, {0x0126, 7, 17},
    {0x0127, 7, 17}, {0x0128, 8, 11}, {0x0129, 8, 11}, {0x012A, 8, 10}, {0x012B, 8, 10},
    {0x012C, 8, 9}, {0x012D, 8, 9}, {0x012E, 8, 15}, {0x012F, 8, 15}, {0x0130, 8, 0},
    {0x0131, 8, 1}, {0x0134, 9, 6}, {0x0135, 9, 6}, {0x0136, 10, 13}, {0x0137, 10, 13},
    {0x0138, 10, 1}, {0x0139, 11, 2}, {0x013A, 11, 2}, {0x013B, 11, 13}, {0x013C, 11, 13},
    {0x013D, 11, 8}, {0x013E, 11, 8}, {0x013F, 11, 5}, {0x0140, 11, 5}, {0x0141, 11, 17},
    {0x0142, 11, 17}, {0x0143, 13, 2}, {0x0144, 13, 2}, {0x0145, 13, 13}, {0x0146, 13, 13},
    {0x0147, 13, 8}, {0x0148, 13, 8}, {0x0149, 13, 25}, {0x014A, 14, 0}, {0x014B, 14, 0},
    {0x014C, 15, 10}, {0x014D, 15, 10}, {0x014E, 15, 9}, {0x014F, 15, 9}, {0x0150, 15, 16},
    {0x0151, 15, 16}, {0x0154, 18, 2}, {0x0155, 18, 2}, {0x0156, 18, 13}, {0x0157, 18, 13},
    {0x0158, 18, 8}, {0x0159, 18, 8}, {0x015A, 19, 2}, {0x015B, 19, 2}, {0x015C, 19, 6},
    {0x015D, 19, 6}, {0x015E, 19, 13}, {0x015F, 19, 13}, {0x0160, 19, 8}, {0x0161, 19, 8},
    {0x0162, 20, 13}, {0x0163, 20, 13}, {0x0164, 20, 8}, {0x0165, 20, 8}, {0x0166, 20, 17},
    {0x0167, 20, 17}, {0x0168, 21, 11}, {0x0169, 21, 11}, {0x016A, 21, 10}, {0x016B, 21, 10},
    {0x016C, 21, 9}, {0x016D, 21, 9}, {0x016E, 21, 12}, {0x016F, 21, 12}, {0x0170, 21, 16},
    {0x0171, 21, 16}, {0x0172, 21, 15}, {0x0173, 21, 15}, {0x0174, 23, 6}, {0x0175, 23, 6},
    {0x0176, 25, 6}, {0x0177, 25, 6}, {0x0178, 25, 7}, {0x0179, 26, 2}, {0x017A, 26, 2},
    {0x017B, 26, 4}, {0x017C, 26, 4}, {0x017D, 26, 8}, {0x017E, 26, 8}, {0x017F, 19, 24},
    {0x0192, 5, 26}, {0x01A0, 15, 18}, {0x01A1, 15, 18}, {0x01AF, 21, 18}, {0x01B0, 21, 18},
    {0x0218, 19, 14}, {0x0219, 19, 14}, {0x021A, 20, 14}, {0x021B, 20, 14}, {0x0386, 27, 2},
    {0x0388, 31, 2}, {0x0389, 33, 2}, {0x038A, 35, 2}, {0x038C, 41, 2}, {0x038E, 46, 2},
    {0x038F, 50, 2}, {0x0390, 35, 9}, {0x0391, 27, 0}, {0x0392, 28, 0}, {0x0393, 29, 0},
    {0x0394, 30, 0}, {0x0395, 31, 0}, {0x0396, 32, 0}, {0x0397, 33, 0}, {0x0398, 34, 0},
    {0x0399, 35, 0}, {0x039A, 36, 0}, {0x039B, 37, 0}, {0x039C, 38, 0}, {0x039D, 39, 0},
    {0x039E, 40, 0}, {0x039F, 41, 0}, {0x03A0, 42, 0}, {0x03A1, 43, 0}, {0x03A3, 44, 0},
    {0x03A4, 45, 0}, {0x03A5, 46, 0}, {0x03A6, 47, 0}, {0x03A7, 48, 0}, {0x03A8, 49, 0},
    {0x03A9, 50, 0}, {0x03AA, 35, 7}, {0x03AB, 46, 7}, {0x03AC, 27, 2}, {0x03AD, 31, 2},
    {0x03AE, 33, 2}, {0x03AF, 35, 2}, {0x03B0, 46, 9}, {0x03B1, 27, 0}, {0x03B2, 28, 0},
    {0x03B3, 29, 0}, {0x03B4, 30, 0}, {0x03B5, 31, 0}, {0x03B6, 32, 0}, {0x03B7, 33, 0},
    {0x03B8, 34, 0}, {0x03B9, 35, 0}, {0x03BA, 36, 0}, {0x03BB, 37, 0}, {0x03BC, 38, 0},
    {0x03BD, 39, 0}, {0x03BE, 40, 0}, {0x03BF, 41, 0}, {0x03C0, 42, 0}, {0x03C1, 43, 0},
    {0x03C2, 44, 0}, {0x03C3, 44, 0}, {0x03C4, 45, 0}, {0x03C5, 46, 0}, {0x03C6, 47, 0},
    {0x03C7, 48, 0}, {0x03C8, 49, 0}, {0x03C9, 50, 0}, {0x03CA, 35, 7}, {0x03CB, 46, 7},
    {0x03CC, 41, 2}, {0x03CD, 46, 2}, {0x03CE, 50, 2}, {0x0400, 58, 3}, {0x0401, 58, 7},
    {0x0402, 57, 0}, {0x0403, 54, 2}, {0x0404, 59, 0}, {0x0405, 62, 0}, {0x0406, 64, 0},
    {0x0407, 64, 7}, {0x0408, 65, 0}, {0x0409, 68, 0}, {0x040A, 71, 0}, {0x040B, 77, 0},
    {0x040C, 66, 2}, {0x040D, 63, 3}, {0x040E, 78, 9}, {0x040F, 83, 0}, {0x0410, 51, 0},
    {0x0411, 52, 0}, {0x0412, 53, 0}, {0x0413, 54, 0}, {0x0414, 56, 0}, {0x0415, 58, 0},
    {0x0416, 60, 0}, {0x0417, 61, 0}, {0x0418, 63, 0}, {0x0419, 63, 9}, {0x041A, 66, 0},
    {0x041B, 67, 0}, {0x041C, 69, 0}, {0x041D, 70, 0}, {0x041E, 72, 0}, {0x041F, 73, 0},
    {0x0420, 74, 0}, {0x0421, 75, 0}, {0x0422, 76, 0}, {0x0423, 78, 0}, {0x0424, 79, 0},
    {0x0425, 80, 0}, {0x0426, 81, 0}, {0x0427, 82, 0}, {0x0428, 84, 0}, {0x0429, 85, 0},
    {0x042A, 86, 0}, {0x042B, 87, 0}, {0x042C, 88, 0}, {0x042D, 89, 0}, {0x042E, 90, 0},
    {0x042F, 91, 0}, {0x0430, 51, 0}, {0x0431, 52, 0}, {0x0432, 53, 0}, {0x0433, 54, 0},
    {0x0434, 56, 0}, {0x0435, 58, 0}, {0x0436, 60, 0}, {0x0437, 61, 0}, {0x0438, 63, 0},
    {0x0439, 63, 9}, {0x043A, 66, 0}, {0x043B, 67, 0}, {0x043C, 69, 0}, {0x043D, 70, 0},
    {0x043E, 72, 0}, {0x043F, 73, 0}, {0x0440, 74, 0}, {0x0441, 75, 0}, {0x0442, 76, 0},
    {0x0443, 78, 0}, {0x0444, 79, 0}, {0x0445, 80, 0}, {0x0446, 81, 0}, {0x0447, 82, 0},
    {0x0448, 84, 0}, {0x0449, 85, 0}, {0x044A, 86, 0}, {0x044B, 87, 0}, {0x044C, 88, 0},
    {0x044D, 89, 0}, {0x044E, 90, 0}, {0x044F, 91, 0}, {0x0450, 58, 3}, {0x0451, 58, 7},
    {0x0452, 57, 0}, {0x0453, 54, 2}, {0x0454, 59, 0}, {0x0455, 62, 0}, {0x0456, 64, 0},
    {0x0457, 64, 7}, {0x0458, 65, 0}, {0x0459, 68, 0}, {0x045A, 71, 0}, {0x045B, 77, 0},
    {0x045C, 66, 2}, {0x045D, 63, 3}, {0x045E, 78, 9}, {0x045F, 83, 0}, {0x0490, 55, 0},
    {0x0491, 55, 0}, {0x207F, 13, 1}
};
static_assert(std::is_sorted(std::begin(kLetterTable), std::end(kLetterTable),
                             [](const Letter& a, const Letter& b) { return a.code < b.code; }));

// Letters that count as two: "Æ" is "AE", "ß" is "ss".
struct Expansion {
  char16_t code;
  char first;
  char second;
};
constexpr Expansion kExpansions[] = {
    {0x00C6, 'a', 'e'}, {0x00DE, 't', 'h'}, {0x00DF, 's', 's'}, {0x00E6, 'a', 'e'}, {0x00FE, 't', 'h'},
    {0x0132, 'i', 'j'}, {0x0133, 'i', 'j'}, {0x0152, 'o', 'e'}, {0x0153, 'o', 'e'},
};

// The combining marks of the Latin letters, as their precomposed letters weigh them.
struct Mark {
  char16_t code;
  uint8_t diacritic;
};
constexpr Mark kMarks[] = {
    {0x0300, kGrave},   {0x0301, kAcute},  {0x0302, kCircumflex}, {0x0303, kTilde},
    {0x0304, kMacron},  {0x0306, kBreve},  {0x0307, kDotAbove},   {0x0308, kDiaeresis},
    {0x0309, kHookAbove}, {0x030A, kRing}, {0x030B, kDoubleAcute}, {0x030C, kCaron},
    {0x031B, kHorn},    {0x0323, kDotBelow}, {0x0326, kCommaBelow}, {0x0327, kCedilla},
    {0x0328, kOgonek},
};
static_assert(std::is_sorted(std::begin(kMarks), std::end(kMarks),
                             [](const Mark& a, const Mark& b) { return a.code < b.code; }));

// Apostrophes, hyphens, dashes and control characters: they only break ties, by these weights.
constexpr uint16_t kApostropheWeight = 0x100;

struct Element {
  uint32_t primary;
  uint8_t diacritic;
};

struct Special {
  uint32_t position;  // the number of elements before it
  uint16_t weight;
};

struct Weights {
  std::vector<Element> elements;
  std::vector<Special> specials;
};

bool InRange(char16_t c, char16_t first, char16_t last) { return c >= first && c <= last; }

bool IsIgnorable(char16_t c) {
  return c == 0 || c == 0x00AD || InRange(c, 0x200B, 0x200F) || c == 0xFEFF;
}

// The tie-breaking weight of an apostrophe, hyphen, dash or control character; 0 for others.
uint16_t SpecialWeight(char16_t c) {
  if (InRange(c, 0x01, 0x08) || InRange(c, 0x0E, 0x1F) || c == 0x7F) return c;
  switch (c) {
    case u'\'': return kApostropheWeight;
    case u'-': return kApostropheWeight + 1;
    case 0x2013: return kApostropheWeight + 2;  // en dash
    case 0x2014: return kApostropheWeight + 3;  // em dash
    case 0x2015: return kApostropheWeight + 4;  // horizontal bar
    case 0x05C0: return kApostropheWeight + 5;  // Hebrew paseq
    default: return 0;
  }
}

// Marks that combine with the character before them (Latin, Hebrew, Arabic and Thai).
bool IsCombiningMark(char16_t c) {
  if (InRange(c, 0x0300, 0x036F) || InRange(c, 0x064B, 0x0652) || c == 0x0670) return true;
  if (InRange(c, 0x0591, 0x05C7)) return c != 0x05BE && c != 0x05C0 && c != 0x05C3 && c != 0x05C6;
  return c == 0x0E31 || InRange(c, 0x0E34, 0x0E3A) || InRange(c, 0x0E47, 0x0E4E);
}

uint8_t MarkWeight(char16_t c) {
  const auto found = std::lower_bound(std::begin(kMarks), std::end(kMarks), c,
                                      [](const Mark& m, char16_t code) { return m.code < code; });
  if (found != std::end(kMarks) && found->code == c) return found->diacritic;
  return kOtherMark;
}

// Letters of the scripts without a place in the letter order: Hebrew, Arabic, Thai, and everything
// from the kana on (ideographs, Hangul).
bool IsOtherLetter(char16_t c) {
  return InRange(c, 0x05D0, 0x05EA) || InRange(c, 0x0621, 0x064A) || InRange(c, 0x0671, 0x06D3) ||
         c == 0x06D5 || InRange(c, 0x0E01, 0x0E30) || c == 0x0E32 || c == 0x0E33 ||
         InRange(c, 0x0E40, 0x0E46) || c == 0x0E4F || c == 0x0E5A || c == 0x0E5B ||
         (c >= 0x3040 && c < 0xFF00);
}

// The value of a digit of another script (Arabic-Indic, Persian, Thai); -1 for none.
int OtherDigit(char16_t c) {
  for (const char16_t zero : {u'\u0660', u'\u06F0', u'\u0E50'}) {
    if (InRange(c, zero, zero + 9)) return c - zero;
  }
  return -1;
}

Element LetterElement(char lower, uint8_t diacritic = kNoDiacritic) {
  return {kLetters + AsciiLetterIndex(static_cast<char16_t>(lower)), diacritic};
}

Element DigitElement(int value, uint8_t diacritic = kNoDiacritic) {
  return {kDigits + 4 * static_cast<uint32_t>(value), diacritic};
}

// The element of a character of the ASCII range that is neither special nor ignorable.
Element AsciiElement(char16_t c) {
  if (InRange(c, u'A', u'Z')) c = static_cast<char16_t>(c - u'A' + u'a');
  if (InRange(c, u'a', u'z')) return LetterElement(static_cast<char>(c));
  if (InRange(c, u'0', u'9')) return DigitElement(c - u'0');
  const size_t symbol = kSymbolOrder.find(c);
  if (symbol != std::u16string_view::npos) return {kSymbols + static_cast<uint32_t>(symbol), 0};
  return {kOtherSymbols + c, 0};
}

// Appends what the character `c` weighs; a combining mark adds to the element before it.
void AddNarrowCharacter(char16_t c, Weights& weights) {
  std::vector<Element>& elements = weights.elements;
  if (IsIgnorable(c)) return;
  if (const uint16_t special = SpecialWeight(c)) {
    weights.specials.push_back({static_cast<uint32_t>(elements.size()), special});
    return;
  }
  if (IsCombiningMark(c)) {
    if (!elements.empty()) {
      elements.back().diacritic = static_cast<uint8_t>(elements.back().diacritic + MarkWeight(c));
    }
    return;
  }
  if (c < 0x80) {
    elements.push_back(AsciiElement(c));
    return;
  }
  const auto letter = std::lower_bound(std::begin(kLetterTable), std::end(kLetterTable), c,
                                       [](const Letter& l, char16_t code) { return l.code < code; });
  if (letter != std::end(kLetterTable) && letter->code == c) {
    elements.push_back({kLetters + letter->letter, letter->diacritic});
    return;
  }
  for (const Expansion& expansion : kExpansions) {
    if (expansion.code == c) {
      elements.push_back(LetterElement(expansion.first));
      elements.push_back(LetterElement(expansion.second));
      return;
    }
  }
  switch (c) {
    case 0x02C6: elements.push_back(AsciiElement(u'^')); return;  // modifier circumflex
    case 0x2122:  // trade mark sign: "TM", after the letters themselves
      elements.push_back(LetterElement('t', kVariant));
      elements.push_back(LetterElement('m'));
      return;
    case 0x00B9: elements.push_back(DigitElement(1, kVariant)); return;
    case 0x00B2: elements.push_back(DigitElement(2, kVariant)); return;
    case 0x00B3: elements.push_back(DigitElement(3, kVariant)); return;
    case 0x00BC: elements.push_back({kDigits + 1, 0}); return;  // 1/4, 1/2 and 3/4 between 0 and 1
    case 0x00BD: elements.push_back({kDigits + 2, 0}); return;
    case 0x00BE: elements.push_back({kDigits + 3, 0}); return;
    case 0x221E: elements.push_back({kDigits + 40, 0}); return;  // infinity, after the digits
    default: break;
  }
  if (const int digit = OtherDigit(c); digit >= 0) {
    elements.push_back(DigitElement(digit, kOtherDigit));
  } else if (IsOtherLetter(c)) {
    elements.push_back({kOtherLetters + c, 0});
  } else {
    const size_t symbol = kSymbolOrder.find(c);
    elements.push_back({symbol != std::u16string_view::npos ? kSymbols + static_cast<uint32_t>(symbol)
                                                            : kOtherSymbols + c,
                        0});
  }
}

// Full-width forms of the ASCII characters sort right after them.
void AddCharacter(char16_t c, Weights& weights) {
  const bool fullWidth = InRange(c, 0xFF01, 0xFF5E);
  const size_t before = weights.elements.size();
  AddNarrowCharacter(fullWidth ? static_cast<char16_t>(c - 0xFEE0) : c, weights);
  if (fullWidth && weights.elements.size() > before) weights.elements.back().diacritic = kFullWidth;
}

// The Unicode characters of single bytes in the machine's code page, made once per code page:
// comparisons run in loops, and a conversion per call would dominate them.
std::array<char16_t, 256> ByteCharacters() {
  static Mutex mutex;
  static unsigned codePage = 0;
  static std::array<char16_t, 256> characters{};
  const std::lock_guard lock(mutex);
  if (codePage != AnsiCodePage()) {
    codePage = AnsiCodePage();
    for (unsigned byte = 0; byte < 256; ++byte) {
      const std::u16string one = AnsiToUtf16(std::string(1, static_cast<char>(byte)), codePage);
      // A byte the page leaves undefined stands for the control character of its value, as
      // Windows maps it, so that such bytes still differ from each other.
      characters[byte] = one.size() == 1 && one[0] != u'\uFFFD' ? one[0] : static_cast<char16_t>(byte);
    }
  }
  return characters;
}

std::u16string Characters(std::string_view text) {
  const auto& lead = CurrentAnsiCaseTables().lead;
  const bool doubleByte = std::any_of(text.begin(), text.end(),
                                      [&lead](char c) { return lead[static_cast<unsigned char>(c)]; });
  if (doubleByte) return AnsiToUtf16(text);
  const std::array<char16_t, 256> characters = ByteCharacters();
  std::u16string result(text.size(), u'\0');
  for (size_t i = 0; i < text.size(); ++i) result[i] = characters[static_cast<unsigned char>(text[i])];
  return result;
}

Weights WeightsOf(std::string_view text) {
  Weights weights;
  weights.elements.reserve(text.size());
  for (const char16_t c : Characters(text)) AddCharacter(c, weights);
  return weights;
}

void AppendBigEndian(std::string& key, uint32_t value, int bytes) {
  for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8) {
    key += static_cast<char>((value >> shift) & 0xFF);
  }
}

}  // namespace

// The letters and symbols first, all of them, a shorter run before a longer one (no primary
// weight has a zero first byte); then their diacritics, from the first on; then the tie-breaking
// characters, where one standing further on sorts first.
std::string CompareStringSortKey(std::string_view text) {
  const Weights weights = WeightsOf(text);
  std::string key;
  key.reserve(4 * weights.elements.size() + 1 + 6 * weights.specials.size());
  for (const Element& element : weights.elements) AppendBigEndian(key, element.primary, 3);
  key += '\0';
  for (const Element& element : weights.elements) key += static_cast<char>(element.diacritic);
  for (const Special& special : weights.specials) {
    AppendBigEndian(key, UINT32_MAX - special.position, 4);
    AppendBigEndian(key, special.weight, 2);
  }
  return key;
}

int CompareStringIgnoreCase(std::string_view a, std::string_view b) {
  const int order = CompareStringSortKey(a).compare(CompareStringSortKey(b));
  return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

}  // namespace tessaly::host

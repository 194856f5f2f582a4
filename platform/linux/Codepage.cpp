/*
 * Converts text between the process's ANSI code page, UTF-8 and UTF-16, and keeps the chosen page
 * and its case tables in one function-local static. Code-page text goes through iconv with
 * UTF-32LE as the middle form, while UTF-8 and UTF-16 are coded by hand. SetAnsiCodePage switches
 * the page and rebuilds the tables, and AnsiToUtf8 and Utf8ToAnsi read that page on each call.
 * Case tables are made by decoding each high byte, asking a C.UTF-8 locale for its upper and lower
 * case, and encoding the result back. Double-byte pages get only ASCII case plus their lead-byte
 * marks.
 */
#include "platform/Codepage.h"

#include <iconv.h>
#include <locale.h>
#include <wctype.h>

#include <array>
#include <cerrno>
#include <optional>
#include <string>

namespace tessaly::host {

namespace {

// The iconv name of a Windows code page; empty for pages we do not know.
std::string IconvName(unsigned codePage) {
  switch (codePage) {
    case 874: return "CP874";
    case 932: return "CP932";
    case 936: return "CP936";
    case 949: return "CP949";
    case 950: return "CP950";
    case 437: return "CP437";
    case 850: return "CP850";
    case 852: return "CP852";
    case 866: return "CP866";
    default:
      // The Windows single-byte pages 1250 to 1258 share one naming pattern, so 1252 becomes
      // "CP1252".
      if (codePage >= 1250 && codePage <= 1258) return "CP" + std::to_string(codePage);
      return {};
  }
}

bool IsDoubleByte(unsigned codePage) {
  return codePage == 932 || codePage == 936 || codePage == 949 || codePage == 950;
}

// An iconv descriptor, closed with the object.
class Converter {
 public:
  Converter(const char* to, const char* from) : handle_(iconv_open(to, from)) {}
  ~Converter() {
    if (valid()) iconv_close(handle_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  // iconv_open signals failure with (iconv_t)-1, so that value marks a descriptor the destructor
  // must not close.
  bool valid() const { return handle_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t get() const { return handle_; }

 private:
  iconv_t handle_;
};

// Decodes one complete sequence of `codePage` to UTF-32; characters the page cannot decode become
// U+FFFD, so the conversion never stops early.
std::u32string DecodeToUtf32(std::string_view text, unsigned codePage) {
  std::u32string result;
  result.reserve(text.size());
  const std::string name = IconvName(codePage);
  Converter converter("UTF-32LE", name.c_str());
  // Without a converter each byte becomes the code point of the same value, so 0xE9 gives U+00E9.
  if (!converter.valid()) {
    for (char c : text) result.push_back(static_cast<unsigned char>(c));
    return result;
  }
  char* in = const_cast<char*>(text.data());
  size_t inLeft = text.size();
  while (inLeft > 0) {
    char32_t out[256];
    char* outPtr = reinterpret_cast<char*>(out);
    size_t outLeft = sizeof out;
    // E2BIG only means the 256-character buffer filled up; the loop drains it and calls again with
    // the input pointers already advanced.
    const size_t rc = iconv(converter.get(), &in, &inLeft, &outPtr, &outLeft);
    const size_t produced = (sizeof out - outLeft) / sizeof(char32_t);
    result.append(out, produced);
    // Any other failure (EILSEQ, or EINVAL for a lead byte at the very end) costs exactly one
    // input byte. The state reset stops the bad byte from affecting the next character.
    if (rc == static_cast<size_t>(-1) && errno != E2BIG) {
      result.push_back(U'\xFFFD');  // an undecodable byte, or a lead byte without its trail
      ++in;
      --inLeft;
      iconv(converter.get(), nullptr, nullptr, nullptr, nullptr);
    }
  }
  // The converters of 1255 and 1258 hold the last character back, waiting for a combining mark
  // that may follow: without the flush a text ending in a letter would lose it.
  char32_t held[4];
  char* heldPtr = reinterpret_cast<char*>(held);
  size_t heldLeft = sizeof held;
  // Null input with an output buffer asks iconv to emit whatever it still holds.
  iconv(converter.get(), nullptr, nullptr, &heldPtr, &heldLeft);
  result.append(held, (sizeof held - heldLeft) / sizeof(char32_t));
  return result;
}

// Encodes one character; empty when the page cannot hold it.
std::string EncodeCharacter(char32_t c, iconv_t converter) {
  char* in = reinterpret_cast<char*>(&c);
  size_t inLeft = sizeof c;
  char out[8];
  char* outPtr = out;
  size_t outLeft = sizeof out;
  // Resetting first keeps shift state from an earlier character or failed call out of this one.
  iconv(converter, nullptr, nullptr, nullptr, nullptr);
  if (iconv(converter, &in, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1)) return {};
  // Only one-byte results fit a case table; a double-byte character yields 2 here and its caller
  // drops it.
  return std::string(out, sizeof out - outLeft);
}

// Case tables of a single-byte page, built from the Unicode case of each byte's character.

// A byte is a lead byte when the page cannot decode it alone but wants more input.
void MarkLeadBytes(unsigned codePage, std::array<bool, 256>& lead) {
  const std::string name = IconvName(codePage);
  Converter decoder("UTF-32LE", name.c_str());
  if (!decoder.valid()) return;
  // ASCII bytes are never lead bytes, so only 0x80 to 0xFF are probed, each from a freshly reset
  // state.
  for (int i = 0x80; i < 256; ++i) {
    char byte = static_cast<char>(i);
    char* in = &byte;
    size_t inLeft = 1;
    char32_t out;
    char* outPtr = reinterpret_cast<char*>(&out);
    size_t outLeft = sizeof out;
    iconv(decoder.get(), nullptr, nullptr, nullptr, nullptr);
    // EINVAL means incomplete input: the byte alone starts a multibyte sequence.
    lead[i] = iconv(decoder.get(), &in, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1) && errno == EINVAL;
  }
}

AnsiCaseTables BuildAnsiCaseTables(unsigned codePage) {
  AnsiCaseTables tables;
  // Every byte first maps to itself, then ASCII letters pair up: upper['a'] (97) is 'A' (65) and
  // lower['A'] is 'a'.
  for (int i = 0; i < 256; ++i) tables.upper[i] = tables.lower[i] = static_cast<char>(i);
  for (int c = 'a'; c <= 'z'; ++c) {
    tables.upper[c] = static_cast<char>(c - 32);
    tables.lower[c - 32] = static_cast<char>(c);
  }
  if (IsDoubleByte(codePage)) {  // only ASCII changes case in double-byte pages
    MarkLeadBytes(codePage, tables.lead);
    return tables;
  }
  const std::string name = IconvName(codePage);
  Converter encoder(name.c_str(), "UTF-32LE");
  // A fixed UTF-8 locale gives Unicode case rules no matter what locale the process runs in.
  locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  if (!encoder.valid() || unicode == static_cast<locale_t>(nullptr)) {
    if (unicode != static_cast<locale_t>(nullptr)) freelocale(unicode);
    return tables;
  }
  for (int i = 128; i < 256; ++i) {
    const char byte = static_cast<char>(i);
    const std::u32string decoded = DecodeToUtf32(std::string_view(&byte, 1), codePage);
    // Bytes the page leaves undefined keep their identity mapping.
    if (decoded.size() != 1 || decoded[0] == U'\xFFFD') continue;
    const auto up = static_cast<char32_t>(towupper_l(static_cast<wint_t>(decoded[0]), unicode));
    const auto low = static_cast<char32_t>(towlower_l(static_cast<wint_t>(decoded[0]), unicode));
    // A case partner the page cannot hold leaves the byte unchanged; in CP1252, µ's uppercase is
    // Greek Μ, which the page lacks, so µ stays µ.
    if (const std::string e = EncodeCharacter(up, encoder.get()); e.size() == 1) tables.upper[i] = e[0];
    if (const std::string e = EncodeCharacter(low, encoder.get()); e.size() == 1) tables.lower[i] = e[0];
  }
  freelocale(unicode);
  return tables;
}

struct CodePageState {
  unsigned codePage = kDefaultCodePage;
  AnsiCaseTables tables = BuildAnsiCaseTables(kDefaultCodePage);
};

CodePageState& State() {
  // Built on first use, with the tables of kDefaultCodePage.
  static CodePageState state;
  return state;
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    // Example: U+00E9 gives 0xC0|3 = 0xC3, then 0x80|0x29 = 0xA9.
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

void AppendUtf16(std::u16string& out, char32_t c) {
  if (c < 0x10000) {
    out += static_cast<char16_t>(c);
  } else {
    c -= 0x10000;
    // Example: U+1F600 leaves 0xF600, giving high 0xD800+0x3D = 0xD83D and low 0xDC00+0x200 =
    // 0xDE00.
    out += static_cast<char16_t>(0xD800 + (c >> 10));
    out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
  }
}

// Decodes UTF-8; invalid or overlong sequences and encoded surrogates give U+FFFD per bad byte.
std::u32string DecodeUtf8(std::string_view utf8) {
  std::u32string out;
  out.reserve(utf8.size());
  size_t i = 0;
  while (i < utf8.size()) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    // Lead-byte patterns 110, 1110 and 11110 give lengths 2, 3 and 4. A stray trail byte or 0xF8
    // and above gives 0, which fails the check below.
    int length = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    char32_t c = length == 1 ? b : length == 2 ? (b & 0x1F) : length == 3 ? (b & 0x0F) : (b & 0x07);
    bool valid = length > 0 && i + length <= utf8.size();
    for (int k = 1; valid && k < length; ++k) {
      const auto trail = static_cast<unsigned char>(utf8[i + k]);
      valid = (trail & 0xC0) == 0x80;
      c = (c << 6) | (trail & 0x3F);
    }
    static constexpr char32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
    // An overlong form fails here: C0 80 decodes to 0, below the minimum 0x80. Since only one byte
    // is skipped, it yields two U+FFFD, the second because 0x80 alone has length 0.
    if (valid && (c < kMinimum[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))) valid = false;
    if (valid) {
      out.push_back(c);
      i += length;
    } else {
      out.push_back(U'\xFFFD');
      ++i;
    }
  }
  return out;
}

std::u32string DecodeUtf16(std::u16string_view utf16) {
  std::u32string out;
  out.reserve(utf16.size());
  for (size_t i = 0; i < utf16.size(); ++i) {
    const char16_t u = utf16[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
        utf16[i + 1] <= 0xDFFF) {
      // Example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      out.push_back(0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (utf16[i + 1] - 0xDC00));
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      out.push_back(U'\xFFFD');
    } else {
      out.push_back(u);
    }
  }
  return out;
}

std::string EncodeAnsi(const std::u32string& text, unsigned codePage) {
  std::string out;
  out.reserve(text.size());
  // ASCII passes straight through in every supported page; only the rest needs iconv.
  const std::string name = IconvName(codePage);
  // The converter is opened only once a non-ASCII character appears, so all-ASCII text never calls
  // iconv_open.
  std::optional<Converter> encoder;
  for (char32_t c : text) {
    if (c < 0x80) {
      out += static_cast<char>(c);
      continue;
    }
    if (!encoder) encoder.emplace(name.c_str(), "UTF-32LE");
    std::string encoded = encoder->valid() ? EncodeCharacter(c, encoder->get()) : std::string();
    // A character the page cannot encode becomes '?', which keeps the output one entry per
    // character.
    out += encoded.empty() ? std::string("?") : encoded;
  }
  return out;
}

// ASCII is the same in every supported page and in UTF-8.
bool IsAscii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

std::u32string DecodeAnsi(std::string_view ansi, unsigned codePage) {
  // All-ASCII input widens byte by byte, skipping iconv entirely.
  if (IsAscii(ansi)) return std::u32string(ansi.begin(), ansi.end());
  return DecodeToUtf32(ansi, codePage);
}

}  // namespace

unsigned AnsiCodePage() { return State().codePage; }

const AnsiCaseTables& CurrentAnsiCaseTables() { return State().tables; }

bool IsSupportedCodePage(unsigned codePage) {
  const std::string name = IconvName(codePage);
  if (name.empty()) return false;
  Converter probe("UTF-32LE", name.c_str());
  // A known name is still rejected when the host's iconv lacks that converter.
  return probe.valid();
}

bool SetAnsiCodePage(unsigned codePage) {
  const bool supported = IsSupportedCodePage(codePage);
  // An unsupported page switches to kDefaultCodePage yet returns false, so the caller learns the
  // request failed while conversion keeps working.
  const unsigned chosen = supported ? codePage : kDefaultCodePage;
  CodePageState& state = State();
  // The tables are rebuilt only on a real change, because building them runs iconv once for each
  // high byte.
  if (state.codePage != chosen) {
    state.codePage = chosen;
    state.tables = BuildAnsiCaseTables(chosen);
  }
  return supported;
}

std::u16string AnsiToUtf16(std::string_view ansi, unsigned codePage) {
  std::u16string out;
  out.reserve(ansi.size());
  for (char32_t c : DecodeAnsi(ansi, codePage)) AppendUtf16(out, c);
  return out;
}

std::string Utf16ToAnsi(std::u16string_view utf16, unsigned codePage) {
  return EncodeAnsi(DecodeUtf16(utf16), codePage);
}

std::string AnsiToUtf8(std::string_view ansi) {
  if (IsAscii(ansi)) return std::string(ansi);  // the common case on hot paths: names and paths
  std::string out;
  out.reserve(ansi.size());
  for (char32_t c : DecodeAnsi(ansi, AnsiCodePage())) AppendUtf8(out, c);
  return out;
}

std::string Utf8ToAnsi(std::string_view utf8) {
  // ASCII bytes mean the same in UTF-8 and in every supported page, so they are copied as they
  // are.
  if (IsAscii(utf8)) return std::string(utf8);
  return EncodeAnsi(DecodeUtf8(utf8), AnsiCodePage());
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size());
  // Unpaired surrogates arrive here already as U+FFFD, so no surrogate is ever written into the
  // UTF-8.
  for (char32_t c : DecodeUtf16(utf16)) AppendUtf8(out, c);
  return out;
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  for (char32_t c : DecodeUtf8(utf8)) AppendUtf16(out, c);
  return out;
}

}  // namespace tessaly::host

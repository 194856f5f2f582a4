// Reading a document: the parser, and the storage that a parsed document keeps its nodes and
// attribute lines in. Every document the engine reads passes through here byte by byte, so this
// part of the XML layer is compiled for speed rather than size (see CMakeLists.txt).
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "database/XMLTag.h"
#include "platform/Codepage.h"
#include "platform/StringExtras.h"

namespace tessaly {

namespace {
// The parser's messages.
constexpr std::string_view kInvalidTagNameChar = "Invalid character in the tag name.";
constexpr std::string_view kRightAngleExpected = "Right angle bracket (\">\") expected.";
constexpr std::string_view kEndTagMismatch = "End tag \"%s\" does not match the start tag \"%s\".";
constexpr std::string_view kEndTagWithoutStart = "End tag \"%s\" has no start tag.";
constexpr std::string_view kAttributeNameExpected = "Attribute name expected.";
constexpr std::string_view kInvalidAttributeNameChar = "Invalid character in the attribute name.";
constexpr std::string_view kEqualsExpected =
    "Equals sign (\"=\") expected between attribute name and value.";
constexpr std::string_view kQuoteExpected = "Opening quote character (single or double) expected.";
constexpr std::string_view kSpaceOrCloseExpected = "White space or tag closing expected.";
constexpr std::string_view kSyntaxError = "Syntax error.";
constexpr std::string_view kDoubleHyphenExpected = "Double-hyphen (\"--\") expected.";


constexpr std::array<bool, 256> MakeNameCharTable() {
  std::array<bool, 256> table{};
  for (int c = '0'; c <= '9'; ++c) table[c] = true;
  for (int c = 'A'; c <= 'Z'; ++c) table[c] = true;
  for (int c = 'a'; c <= 'z'; ++c) table[c] = true;
  table['-'] = true;
  table['_'] = true;
  return table;
}
constexpr std::array<bool, 256> kNameChar = MakeNameCharTable();

bool IsNameChar(unsigned char c) { return kNameChar[c]; }
char LowerAscii(unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : static_cast<char>(c); }

// Decodes "&#xHH" references from the last byte to the first, so that an "&" produced by decoding
// is never decoded again; the byte after the two digits is consumed whatever it is. The result is
// trimmed.
std::string DecodeAttributeValue(std::string_view value) {
  if (value.find('&') == std::string_view::npos) return std::string(TrimBlanks(value));
  // The decoded tail is built back to front; `reversed.back()` is the byte right after the scan
  // position.
  std::string reversed;
  reversed.reserve(value.size());
  for (size_t i = value.size(); i-- > 0;) {
    const size_t tail = reversed.size();
    if (value[i] == '&' && tail >= 5 && reversed[tail - 1] == '#' && reversed[tail - 2] == 'x') {
      const int high = HexDigitValue(reversed[tail - 3]);
      const int low = HexDigitValue(reversed[tail - 4]);
      const int code = (high < 0 || low < 0) ? 0 : high * 16 + low;
      reversed.resize(tail - 5);
      reversed.push_back(static_cast<char>(code));
    } else {
      reversed.push_back(value[i]);
    }
  }
  const std::string_view trimmed = TrimBlanks(reversed);
  return std::string(trimmed.rbegin(), trimmed.rend());
}

std::string FormatMessage(std::string_view format, std::string_view first, std::string_view second) {
  std::string result;
  size_t used = 0;
  for (size_t at = format.find("%s"); at != std::string_view::npos; at = format.find("%s", used)) {
    result.append(format.substr(used, at - used));
    result.append(used == 0 ? first : second);
    used = at + 2;
  }
  result.append(format.substr(used));
  return result;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TXMLArena: blocks that grow with the document, so that a small document takes a little and a
// large one few blocks; nothing is released before the whole.

class TXMLArena {
 public:
  void* Allocate(size_t size, size_t align) {
    size_t at = (used_ + align - 1) & ~(align - 1);
    if (block_ == nullptr || at + size > capacity_) {
      NewBlock(size + align);
      at = (used_ + align - 1) & ~(align - 1);
    }
    used_ = at + size;
    return block_ + at;
  }
  template <class T>
  T* Copy(const T* items, size_t count) {
    if (count == 0) return nullptr;
    T* copy = static_cast<T*>(Allocate(count * sizeof(T), alignof(T)));
    std::memcpy(copy, items, count * sizeof(T));
    return copy;
  }

 private:
  static constexpr size_t kFirstBlock = 4 * 1024;
  static constexpr size_t kLargestBlock = 1024 * 1024;

  void NewBlock(size_t atLeast) {
    size_t size = blocks_.empty() ? kFirstBlock : std::min(capacity_ * 2, kLargestBlock);
    size = std::max(size, atLeast);
    blocks_.push_back(std::unique_ptr<char[]>(new char[size]));  // not cleared: all is written first
    block_ = blocks_.back().get();
    capacity_ = size;
    used_ = 0;
  }

  std::vector<std::unique_ptr<char[]>> blocks_;
  char* block_ = nullptr;
  size_t used_ = 0;
  size_t capacity_ = 0;
};

void TXMLArenaDeleter::operator()(TXMLArena* arena) const noexcept { delete arena; }

// Nodes die here too, most of them in the loop below: a parsed document's nodes have no children
// left when their destructors run.
TXMLTagList::~TXMLTagList() {
  if (!items_.empty()) Clear();
}

TXMLTag::~TXMLTag() = default;

void TXMLTagList::Release(std::vector<TXMLTag*> pending) {
  // Children are detached before a node dies, so no destructor ever meets a subtree: deep trees
  // are released in a loop instead of a recursion as deep as the tree. A node that holds the
  // storage of a document parsed into it hands the storage over first: its subtree lies in it.
  std::vector<std::unique_ptr<TXMLArena, TXMLArenaDeleter>> storage;
  while (!pending.empty()) {
    TXMLTag* node = pending.back();
    pending.pop_back();
    pending.insert(pending.end(), node->children_.items_.begin(), node->children_.items_.end());
    node->children_.items_.clear();
    if (node->arena_) storage.push_back(std::move(node->arena_));
    if (node->inArena_) {
      node->~TXMLTag();
    } else {
      delete node;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// The parser: one pass over the bytes, a state per syntactic position.

class TXMLParser {
 public:
  TXMLParser(TXMLTag& root, std::string_view text, TXMLElementTaker* taker = nullptr)
      : root_(root), text_(text), taker_(taker) {}

  void Run();

 private:
  // A new node in the document's storage.
  TXMLTag* NewNode() {
    auto* node = new (root_.arena_->Allocate(sizeof(TXMLTag), alignof(TXMLTag))) TXMLTag();
    node->inArena_ = true;
    return node;
  }

  enum class State : uint8_t {
    kText,
    kOpen,
    kStartName,
    kEndName,
    kEndClose,
    kAttrName,
    kAttrEquals,
    kAttrQuote,
    kAttrValue,
    kAfterAttr,
    kCommentBang,
    kCommentDash,
    kCommentBody,
    kCommentEnd,
    kInstruction,
    kInstructionEnd,
  };

  // Handles one byte; false when the same byte must be read again in the new state.
  bool Step(unsigned char raw, unsigned char c);
  // Consume the long runs of a state in one loop, with the same counting, normalising and
  // collapsing as Step; they stop before any byte that needs Step.
  void ScanText();
  void ScanValue();
  void ScanName(std::string& name, bool lowerCase);
  [[noreturn]] void Fail(std::string_view message, size_t index) {
    EndStartTag();  // what was read stays in the tree
    throw TXMLParserError(message, index, text_);
  }
  size_t Index() const { return at_ + 1; }

  void OpenElement(unsigned char c);
  void CloseEmptyElement();
  bool CloseElement();  // true when the root has ended
  void AddTextNode();
  void AddCommentNode();
  void AddAttribute();
  // Gives the element the attributes of its start tag, collected apart until the tag ends.
  void EndStartTag();
  // Ends the start tag at "/" (an empty element) or ">"; false for any other byte.
  bool EndsStartTag(unsigned char c);

  TXMLTag& root_;
  std::string_view text_;
  TXMLElementTaker* taker_;
  TXMLTag* claimed_ = nullptr;  // the element whose children go to the taker
  // The child of `claimed_` being read: outside the tree and the document's storage, so that the
  // taken children leave nothing behind. Its attribute lines lie in `takenLines_`.
  std::unique_ptr<TXMLTag> taken_;
  std::string takenLines_;
  std::vector<size_t> takenEnds_;
  TXMLTag* current_ = nullptr;
  State state_ = State::kText;
  size_t at_ = 0;  // 0-based index of the byte being handled
  int32_t line_ = 1;
  int32_t column_ = 0;
  unsigned char previous_ = 0;  // the previous byte handled, after normalising
  bool done_ = false;
  std::string collected_;  // element text, or the comment body
  std::string endName_;
  std::string attrName_;
  size_t valueStart_ = 0;  // where the value being read starts in `attrLines_`
  bool emptyClose_ = false;  // the element ends with "/>"
  // The attribute lines of the start tag being read, and where each ends.
  std::string attrLines_;
  std::vector<size_t> attrEnds_;
  char quote_ = 0;
  int dashes_ = 0;
};

void TXMLParser::Run() {
  root_.name_.clear();
  root_.value_.clear();
  root_.kind_ = TXMLTagKind::xtElement;
  root_.children_.Clear();
  // The root's own lines never lie in the storage (they are appended to what it held).
  root_.arena_.reset(new TXMLArena);

  const size_t size = text_.size();
  while (at_ < size && !done_) {
    switch (state_) {
      case State::kText:
        ScanText();
        break;
      case State::kAttrValue:
        ScanValue();
        break;
      case State::kStartName:
        ScanName(current_->name_, true);
        break;
      case State::kAttrName:
        ScanName(attrName_, false);
        break;
      case State::kEndName:
        ScanName(endName_, false);
        break;
      default:
        break;
    }
    if (at_ >= size) break;

    const auto raw = static_cast<unsigned char>(text_[at_]);
    if (raw == '\n') {
      ++line_;
      column_ = 0;
    } else if (raw != '\r') {
      ++column_;
    }
    const unsigned char c = (raw == '\t' || raw == '\n' || raw == '\r') ? ' ' : raw;
    if (c == ' ' && previous_ == ' ' && state_ != State::kCommentBody &&
        !(state_ == State::kAttrValue && KeepValueSpaces)) {
      ++at_;
      continue;
    }
    const bool advance = Step(raw, c);
    previous_ = c;
    if (advance) ++at_;
  }
  EndStartTag();
}

void TXMLParser::ScanText() {
  const char* bytes = text_.data();
  const size_t size = text_.size();
  size_t i = at_;
  unsigned char previous = previous_;
  size_t run = i;  // start of the bytes not yet appended
  auto flush = [&](size_t end) {
    if (current_ && end > run) collected_.append(bytes + run, end - run);
  };
  while (i < size) {
    const auto raw = static_cast<unsigned char>(bytes[i]);
    if (raw == '<') break;
    if (raw == ' ' || raw == '\t' || raw == '\n' || raw == '\r') {
      flush(i);
      if (raw == '\n') {
        ++line_;
        column_ = 0;
      } else if (raw != '\r') {
        ++column_;
      }
      if (previous != ' ' && current_) collected_ += ' ';
      previous = ' ';
      run = ++i;
      continue;
    }
    ++column_;
    previous = raw;
    ++i;
  }
  flush(i);
  previous_ = previous;
  at_ = i;
}

void TXMLParser::ScanValue() {
  const char* bytes = text_.data();
  const size_t size = text_.size();
  const auto quote = static_cast<unsigned char>(quote_);
  const bool keepSpaces = KeepValueSpaces;
  // The bytes that end the run: the quote, TAB, LF, CR, and the space while runs of spaces collapse.
  auto stops = [quote, keepSpaces](unsigned char b) {
    return b == quote || b == '\t' || b == '\n' || b == '\r' || (b == ' ' && !keepSpaces);
  };
  // Eight bytes at a time while none of them can stop the run: no byte equals the quote and none
  // lies below the lowest byte that could stop it (a word test that is exact as a yes or no).
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  constexpr uint64_t kHighs = 0x8080808080808080ull;
  const uint64_t below = kOnes * (keepSpaces ? uint64_t{'\r' + 1} : uint64_t{' ' + 1});
  const uint64_t quotes = kOnes * quote;
  size_t i = at_;
  for (;;) {
    while (i + 8 <= size) {
      uint64_t word;
      std::memcpy(&word, bytes + i, sizeof word);
      const uint64_t low = (word - below) & ~word & kHighs;
      const uint64_t same = word ^ quotes;
      const uint64_t quoted = (same - kOnes) & ~same & kHighs;
      if ((low | quoted) != 0) break;
      i += 8;
    }
    // The word that may hold a stop, byte by byte; another control byte goes on with the words.
    const size_t end = std::min(i + 8, size);
    while (i < end && !stops(static_cast<unsigned char>(bytes[i]))) ++i;
    if (i < end || i == size) break;
  }
  if (i == at_) return;
  attrLines_.append(bytes + at_, i - at_);
  column_ += static_cast<int32_t>(i - at_);
  previous_ = static_cast<unsigned char>(bytes[i - 1]);
  at_ = i;
}

void TXMLParser::ScanName(std::string& name, bool lowerCase) {
  const char* bytes = text_.data();
  const size_t size = text_.size();
  size_t i = at_;
  while (i < size && IsNameChar(static_cast<unsigned char>(bytes[i]))) ++i;
  if (i == at_) return;
  const size_t start = name.size();
  name.append(bytes + at_, i - at_);
  if (lowerCase) {
    for (size_t k = start; k < name.size(); ++k) name[k] = LowerAscii(static_cast<unsigned char>(name[k]));
  }
  column_ += static_cast<int32_t>(i - at_);
  previous_ = static_cast<unsigned char>(bytes[i - 1]);
  at_ = i;
}

bool TXMLParser::Step(unsigned char raw, unsigned char c) {
  switch (state_) {
    case State::kText:
      if (c == '<') {
        if (current_) AddTextNode();
        collected_.clear();
        state_ = State::kOpen;
      } else if (current_) {
        collected_ += static_cast<char>(c);
      }
      return true;

    case State::kOpen:
      if (c == '!') {
        state_ = State::kCommentBang;
      } else if (c == '/') {
        endName_.clear();
        state_ = State::kEndName;
      } else if (c == '?') {
        state_ = State::kInstruction;
      } else if (IsNameChar(c)) {
        OpenElement(c);
        state_ = State::kStartName;
      } else {
        Fail(kInvalidTagNameChar, Index());
      }
      return true;

    case State::kStartName:
      if (IsNameChar(c)) {
        current_->name_ += LowerAscii(c);
      } else if (c == ' ') {
        attrName_.clear();
        state_ = State::kAttrName;
      } else if (!EndsStartTag(c)) {
        Fail(kInvalidTagNameChar, Index());
      }
      return true;

    case State::kEndName:
      if (IsNameChar(c)) {
        endName_ += static_cast<char>(c);
        return true;
      }
      state_ = State::kEndClose;
      return false;

    case State::kEndClose:
      if (c != '>') Fail(kRightAngleExpected, Index());
      done_ = CloseElement();
      state_ = State::kText;
      return true;

    case State::kAttrName:
      if (c == ' ' || c == '=') {
        if (attrName_.empty()) Fail(kAttributeNameExpected, Index());
        state_ = State::kAttrEquals;
        return false;
      }
      if (IsNameChar(c)) {
        attrName_ += static_cast<char>(c);
      } else if (!EndsStartTag(c)) {
        Fail(kInvalidAttributeNameChar, Index());
      }
      return true;

    case State::kAttrEquals:
      if (c == '=') {
        state_ = State::kAttrQuote;
      } else if (c != ' ') {
        Fail(kEqualsExpected, Index());
      }
      return true;

    case State::kAttrQuote:
      if (c == '"' || c == '\'') {
        quote_ = static_cast<char>(c);
        // The value is read into the line right after its name.
        attrLines_ += attrName_;
        attrLines_ += '=';
        valueStart_ = attrLines_.size();
        state_ = State::kAttrValue;
      } else if (c != ' ') {
        Fail(kQuoteExpected, Index());
      }
      return true;

    case State::kAttrValue:
      if (static_cast<char>(c) == quote_) {
        AddAttribute();
        state_ = State::kAfterAttr;
      } else {
        attrLines_ += static_cast<char>(c);
      }
      return true;

    case State::kAfterAttr:
      if (c == ' ') {
        attrName_.clear();
        state_ = State::kAttrName;
      } else if (!EndsStartTag(c)) {
        Fail(kSpaceOrCloseExpected, Index());
      }
      return true;

    case State::kCommentBang:
      if (c != '-') Fail(kSyntaxError, Index() - 1);
      state_ = State::kCommentDash;
      return true;

    case State::kCommentDash:
      if (c != '-') Fail(kDoubleHyphenExpected, Index() - 1);
      collected_.clear();
      dashes_ = 0;
      state_ = State::kCommentBody;
      return true;

    case State::kCommentBody:
      collected_ += static_cast<char>(raw);
      if (raw == '-') {
        if (++dashes_ == 2) state_ = State::kCommentEnd;
      } else {
        dashes_ = 0;
      }
      return true;

    case State::kCommentEnd:
      if (c != '>') Fail(kRightAngleExpected, Index());
      if (current_) AddCommentNode();
      collected_.clear();
      state_ = State::kText;
      return true;

    case State::kInstruction:
      if (c == '?') state_ = State::kInstructionEnd;
      return true;

    case State::kInstructionEnd:
      if (c != '>') Fail(kRightAngleExpected, Index());
      state_ = State::kText;
      return true;
  }
  return true;
}

void TXMLParser::OpenElement(unsigned char c) {
  if (!current_) {
    root_.name_.assign(1, LowerAscii(c));
    current_ = &root_;
    return;
  }
  if (current_ == claimed_ && claimed_ != nullptr) {
    taken_ = std::make_unique<TXMLTag>();
    taken_->name_.assign(1, LowerAscii(c));
    taken_->column_ = column_ - 1;
    taken_->line_ = line_;
    taken_->parent_ = claimed_;
    current_ = taken_.get();
    return;
  }
  TXMLTag* element = NewNode();
  element->name_.assign(1, LowerAscii(c));
  element->column_ = column_ - 1;
  element->line_ = line_;
  current_ = &current_->children_.AddNode(element);
}

// "/>" closes the element like an end tag naming it.
void TXMLParser::CloseEmptyElement() {
  emptyClose_ = true;
  state_ = State::kEndClose;
}

bool TXMLParser::CloseElement() {
  // The mismatch is reported at the end-tag name's first byte.
  if (emptyClose_) {
    emptyClose_ = false;  // the name it closes is its own
  } else {
    const size_t nameIndex = Index() - endName_.size();
    if (!current_) Fail(FormatMessage(kEndTagWithoutStart, endName_, {}), nameIndex);
    if (!host::AnsiSameText(endName_, current_->name_)) {
      Fail(FormatMessage(kEndTagMismatch, endName_, current_->name_), nameIndex);
    }
  }
  // The root of this parse ends the document, whatever follows it (and even when the node being
  // parsed into sits inside another tree).
  if (current_ == &root_) return true;
  if (current_ == taken_.get()) {
    current_ = claimed_;
    taker_->Take(*taken_);
    taken_.reset();
    return false;
  }
  if (current_ == claimed_) claimed_ = nullptr;
  current_ = current_->parent_;
  return false;
}

void TXMLParser::AddTextNode() {
  if (current_ == claimed_) return;
  TXMLTag* node = NewNode();
  node->kind_ = TXMLTagKind::xtText;
  node->value_ = TrimBlanks(collected_);
  current_->children_.AddNode(node);
}

void TXMLParser::AddCommentNode() {
  if (current_ == claimed_) return;
  TXMLTag* node = NewNode();
  node->kind_ = TXMLTagKind::xtComment;
  node->value_ = std::string_view(collected_).substr(0, collected_.size() - 2);
  current_->children_.AddNode(node);
}

void TXMLParser::AddAttribute() {
  // The value was read in place; it is trimmed (and decoded) there.
  const std::string_view value = std::string_view(attrLines_).substr(valueStart_);
  if (value.find('&') != std::string_view::npos) {
    std::string decoded = DecodeAttributeValue(value);
    attrLines_.resize(valueStart_);
    attrLines_ += decoded;
  } else {
    const std::string_view trimmed = TrimBlanks(value);
    const size_t lead = static_cast<size_t>(trimmed.data() - value.data());
    attrLines_.resize(valueStart_ + lead + trimmed.size());
    if (lead > 0) attrLines_.erase(valueStart_, lead);
  }
  attrEnds_.push_back(attrLines_.size());
}

void TXMLParser::EndStartTag() {
  if (attrEnds_.empty()) return;
  TXMLAttributes& target = current_->attributes_;
  if (current_ == taken_.get() && target.empty()) {
    takenLines_.swap(attrLines_);
    takenEnds_.swap(attrEnds_);
    target.Borrow(takenLines_.data(), takenEnds_.data(), takenEnds_.size());
  } else if (current_ == &root_ || !target.empty()) {
    for (size_t i = 0, start = 0; i < attrEnds_.size(); start = attrEnds_[i++]) {
      target.push_back(std::string_view(attrLines_).substr(start, attrEnds_[i] - start));
    }
  } else {
    // An element of the document keeps its lines in the document's storage.
    TXMLArena& arena = *root_.arena_;
    // (Lines past the last end belong to a value the document ended in.)
    target.Borrow(arena.Copy(attrLines_.data(), attrEnds_.back()),
                  arena.Copy(attrEnds_.data(), attrEnds_.size()), attrEnds_.size());
  }
  attrLines_.clear();
  attrEnds_.clear();
}

bool TXMLParser::EndsStartTag(unsigned char c) {
  if (c != '/' && c != '>') return false;
  EndStartTag();
  if (taker_ != nullptr && claimed_ == nullptr && !taken_ && taker_->TakesChildrenOf(*current_)) {
    claimed_ = current_;
  }
  if (c == '/') {
    CloseEmptyElement();
  } else {
    state_ = State::kText;
  }
  return true;
}

void TXMLTag::Parse(std::string_view text) { TXMLParser(*this, text).Run(); }

void TXMLTag::Parse(std::string_view text, TXMLElementTaker& taker) {
  TXMLParser(*this, text, &taker).Run();
}

}  // namespace tessaly

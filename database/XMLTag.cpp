#include "database/XMLTag.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

#include "platform/Codepage.h"
#include "platform/FileSystem.h"
#include "platform/StringExtras.h"

namespace tessaly {

bool KeepValueSpaces = false;

namespace {

constexpr std::string_view kLineEnd = "\r\n";

bool IsBlank(unsigned char c) { return c <= ' '; }

bool IsBlankText(std::string_view text) {
  for (char c : text) {
    if (!IsBlank(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// The bytes an attribute value writes as "&#xHH;": controls, "&", 127 to 191 and the quote.
constexpr std::array<bool, 256> MakeEncodedTable(char quote) {
  std::array<bool, 256> table{};
  for (int c = 0; c < 256; ++c) table[c] = c < 32 || c == '&' || (c >= 127 && c <= 191);
  table[static_cast<unsigned char>(quote)] = true;
  return table;
}
constexpr std::array<bool, 256> kEncodedInDoubleQuotes = MakeEncodedTable('"');
constexpr std::array<bool, 256> kEncodedInSingleQuotes = MakeEncodedTable('\'');

void AppendHexReference(std::string& out, unsigned char c) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  out += "&#x";
  out += kDigits[c >> 4];
  out += kDigits[c & 15];
  out += ';';
}

// Appends the attributes as a start tag shows them: name='value' or name="value", one space after
// each, the whole stripped of surrounding white space.
void AppendAttributesText(std::string& out, const TXMLAttributes& attributes) {
  const size_t start = out.size();
  for (const std::string_view line : attributes) {
    const size_t equals = line.find('=');
    const std::string_view name = line.substr(0, equals);
    const std::string_view value =
        equals == std::string_view::npos ? std::string_view() : line.substr(equals + 1);
    const char quote = value.find('"') == std::string_view::npos ? '"' : '\'';
    out += name;
    out += '=';
    out += quote;
    const std::array<bool, 256>& encoded = quote == '"' ? kEncodedInDoubleQuotes : kEncodedInSingleQuotes;
    size_t run = 0;  // start of the bytes written as they are
    for (size_t i = 0; i < value.size(); ++i) {
      const auto c = static_cast<unsigned char>(value[i]);
      if (!encoded[c]) continue;
      out.append(value.substr(run, i - run));
      AppendHexReference(out, c);
      run = i + 1;
    }
    out.append(value.substr(run));
    out += quote;
    out += ' ';
  }
  while (out.size() > start && IsBlank(static_cast<unsigned char>(out.back()))) out.pop_back();
  size_t lead = start;
  while (lead < out.size() && IsBlank(static_cast<unsigned char>(out[lead]))) ++lead;
  out.erase(start, lead - start);
}

// Line and position of the 1-based byte index in `text`: the line counts LF bytes before it, the
// position counts the bytes before it on its line, CR bytes excepted.
std::pair<int, int> PlaceOf(size_t index, std::string_view text) {
  if (index < 1) index = 1;
  const bool beyond = index > text.size();
  const size_t before = beyond ? text.size() : index - 1;
  int line = 1;
  int position = 0;
  for (size_t i = 0; i < before; ++i) {
    if (text[i] == '\n') {
      ++line;
      position = 0;
    } else if (text[i] != '\r') {
      ++position;
    }
  }
  return {line, beyond ? position : position + 1};
}

std::string WithPlace(std::string_view message, std::pair<int, int> place) {
  char suffix[64];
  std::snprintf(suffix, sizeof suffix, " Line %d, position %d.", place.first, place.second);
  return std::string(message) + suffix;
}

}  // namespace

TXMLParserError::TXMLParserError(std::string_view message, size_t index, std::string_view text)
    : TXMLParserError(message, PlaceOf(index, text)) {}

TXMLParserError::TXMLParserError(std::string_view message, std::pair<int, int> place)
    : std::runtime_error(WithPlace(message, place)), line_(place.first), position_(place.second) {}

// ---------------------------------------------------------------------------------------------
// TXMLAttributes

TXMLAttributes& TXMLAttributes::operator=(const TXMLAttributes& other) {
  if (&other == this) return *this;
  if (other.empty()) {
    clear();
    return *this;
  }
  auto owned = std::make_unique<Owned>();
  const size_t bytes = other.ends_[other.count_ - 1];
  owned->text.assign(other.text_, bytes);
  owned->ends.assign(other.ends_, other.ends_ + other.count_);
  owned_ = std::move(owned);
  Refresh();
  return *this;
}

TXMLAttributes& TXMLAttributes::operator=(TXMLAttributes&& other) noexcept {
  if (&other == this) return *this;
  if (!other.owned_) {
    // Lines in a document's storage are copied: this object may outlive the document.
    try {
      *this = static_cast<const TXMLAttributes&>(other);
    } catch (...) {
      clear();
    }
    other.clear();
    return *this;
  }
  owned_ = std::move(other.owned_);
  text_ = other.text_;
  ends_ = other.ends_;
  count_ = other.count_;
  other.text_ = nullptr;
  other.ends_ = nullptr;
  other.count_ = 0;
  return *this;
}

TXMLAttributes::Owned& TXMLAttributes::Own() {
  if (!owned_) {
    auto owned = std::make_unique<Owned>();
    if (count_ > 0) {
      owned->text.assign(text_, ends_[count_ - 1]);
      owned->ends.assign(ends_, ends_ + count_);
    }
    owned_ = std::move(owned);
  }
  return *owned_;
}

void TXMLAttributes::Refresh() {
  text_ = owned_->text.data();
  ends_ = owned_->ends.data();
  count_ = owned_->ends.size();
}

void TXMLAttributes::push_back(std::string_view line) {
  Owned& owned = Own();
  owned.text += line;
  owned.ends.push_back(owned.text.size());
  Refresh();
}

void TXMLAttributes::Add(std::string_view name, std::string_view value) {
  Owned& owned = Own();
  owned.text += name;
  owned.text += '=';
  owned.text += value;
  owned.ends.push_back(owned.text.size());
  Refresh();
}

void TXMLAttributes::Append(const TXMLAttributes& other) {
  if (other.empty()) return;
  if (empty()) {
    // Copies take exactly the room they need.
    *this = other;
    return;
  }
  // `other` may be this object, whose lines move when they grow: read its view first.
  const std::string text(other.text_, other.ends_[other.count_ - 1]);
  const std::vector<size_t> ends(other.ends_, other.ends_ + other.count_);
  Owned& owned = Own();
  const size_t base = owned.text.size();
  owned.text += text;
  for (size_t end : ends) owned.ends.push_back(base + end);
  Refresh();
}

void TXMLAttributes::clear() {
  owned_.reset();
  text_ = nullptr;
  ends_ = nullptr;
  count_ = 0;
}

// ---------------------------------------------------------------------------------------------
// TXMLTagList

TXMLTag& TXMLTagList::Add(std::unique_ptr<TXMLTag> child) {
  // The room comes first, so that the list either owns the child or it is released as given.
  if (items_.size() == items_.capacity()) items_.reserve(std::max<size_t>(4, items_.capacity() * 2));
  return AddNode(child.release());
}

TXMLTag& TXMLTagList::AddNode(TXMLTag* child) {
  child->parent_ = owner_;
  items_.push_back(child);
  return *child;
}

void TXMLTagList::Clear() { Release(std::exchange(items_, {})); }

void TXMLTagList::Delete(size_t index) {
  TXMLTag* node = items_[index];
  items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
  Release({node});
}


// ---------------------------------------------------------------------------------------------
// TXMLTag

void TXMLTag::AddAttribute(std::string_view name, std::string_view value) {
  attributes_.Add(name, value);
}

void TXMLTag::SetName(std::string_view name) { name_ = host::AnsiLower(name); }

void TXMLTag::Clear() {
  name_.clear();
  value_.clear();
  attributes_.clear();
  children_.Clear();
  arena_.reset();
}

std::string TXMLTag::AttributesText() const {
  std::string out;
  AppendAttributesText(out, attributes_);
  return out;
}

std::string TXMLTag::GetXML(int level) const {
  std::string out;
  AppendXML(out, nullptr, level);
  return out;
}

bool TXMLTag::WriteXML(TXMLSink& sink, int level) const {
  std::string piece;
  return AppendXML(piece, &sink, level) && (piece.empty() || sink.Write(piece));
}

namespace {

// The size at which written text is handed on.
constexpr size_t kWritePiece = 64 * 1024;

void AppendIndent(std::string& out, int level) {
  out.append(static_cast<size_t>(std::clamp(level, 0, kMaxXMLIndent)), '\t');
}

}  // namespace

bool TXMLTag::AppendXML(std::string& out, TXMLSink* sink, int level) const {
  // Writes one node's opening (or all of a leaf); answers whether its children follow.
  auto open = [&out](const TXMLTag& node, int depth) {
    switch (node.kind_) {
      case TXMLTagKind::xtText:
        if (!IsBlankText(node.value_)) {
          out += node.value_;
          out += kLineEnd;
        }
        return false;
      case TXMLTagKind::xtComment:
        if (!IsBlankText(node.value_)) {
          out += "<!--";
          out += node.value_;
          out += "-->";
          out += kLineEnd;
        }
        return false;
      case TXMLTagKind::xtElement:
        break;
    }
    if (node.name_.empty()) return false;
    AppendIndent(out, depth);
    const size_t start = out.size();
    out += '<';
    out += node.name_;
    out += ' ';
    AppendAttributesText(out, node.attributes_);
    while (out.size() > start && IsBlank(static_cast<unsigned char>(out.back()))) out.pop_back();
    if (node.children_.Empty()) {
      out += "/>";
      out += kLineEnd;
      return false;
    }
    out += '>';
    out += kLineEnd;
    return true;
  };
  // Hands the text on once it is large; the text of one node may exceed the piece size.
  auto handOn = [&out, sink] {
    if (sink == nullptr || out.size() < kWritePiece) return true;
    const bool taken = sink->Write(out);
    out.clear();
    return taken;
  };

  struct Frame {
    const TXMLTag* node;
    size_t next;
    int level;
  };
  if (!open(*this, level)) return handOn();
  std::vector<Frame> stack{{this, 0, level}};
  while (!stack.empty()) {
    if (!handOn()) return false;
    Frame& top = stack.back();
    if (top.next < top.node->children_.Count()) {
      const TXMLTag& child = top.node->children_.Items(top.next++);
      const int childLevel = top.level + 1;
      if (open(child, childLevel)) stack.push_back({&child, 0, childLevel});
      continue;
    }
    AppendIndent(out, top.level);
    out += "</";
    out += top.node->name_;
    out += '>';
    out += kLineEnd;
    stack.pop_back();
  }
  return handOn();
}

bool TXMLTag::LoadFromFile(std::string_view fileName) {
  if (!host::FileExists(fileName)) return false;
  const std::optional<std::string> text = host::ReadWholeFile(fileName);
  if (!text) return false;
  Parse(*text);
  return true;
}

bool TXMLTag::SaveToFile(std::string_view fileName) const {
  if (name_.empty()) return false;
  const std::string text = AsXML();
  // A read-only file is replaced as well.
  if (host::FileExists(fileName)) host::SetFileAttributes(fileName, host::FileAttribute::kNormal);
  return host::ReplaceFileAtomically(fileName, text);
}

namespace {

bool IsWithin(const TXMLTag& node, const TXMLTag& ancestor) {
  for (const TXMLTag* up = node.Parent(); up; up = up->Parent()) {
    if (up == &ancestor) return true;
  }
  return false;
}

}  // namespace

void TXMLTag::Assign(const TXMLTag& source) {
  if (&source == this) return;
  // When one node lies inside the other, clearing this node would pull the source from under the
  // copy, or the copy would grow into what it copies; copy from a snapshot instead.
  if (IsWithin(*this, source) || IsWithin(source, *this)) {
    TXMLTag snapshot;
    snapshot.Assign(source);
    Assign(snapshot);
    return;
  }
  Clear();
  struct Pending {
    const TXMLTag* from;
    TXMLTag* to;
  };
  std::vector<Pending> pending{{&source, this}};
  while (!pending.empty()) {
    const Pending step = pending.back();
    pending.pop_back();
    step.to->name_ = step.from->name_;
    step.to->kind_ = step.from->kind_;
    step.to->value_ = step.from->value_;
    step.to->attributes_ = step.from->attributes_;
    for (const TXMLTag& child : step.from->children_) {
      TXMLTag& copy = step.to->children_.Add(std::make_unique<TXMLTag>());
      pending.push_back({&child, &copy});
    }
  }
}

}  // namespace tessaly

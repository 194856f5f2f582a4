// The XML document tree: a small reader and writer for every XML document of the engine.
//
// The reader accepts a subset of XML (elements, attributes in single or double quotes, comments,
// processing instructions that it skips) and reports syntax errors with a line and position. White
// space runs collapse to one space everywhere except inside comments and, while KeepValueSpaces is
// set, inside attribute values. Attribute values decode the two-digit form "&#xHH"; nothing else is
// decoded. The writer produces a fixed layout: one element per line, TAB indentation, CR LF line ends.
//
// Trees of any depth are safe: parsing, writing, copying and destroying never recurse. The writer
// indents at most kMaxXMLIndent levels, so that the text of a tree stays proportional to the tree
// (one TAB per level without a limit would write a document nested n deep in n*n/2 bytes), and it
// hands its text to a sink in pieces instead of building it whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tessaly {

enum class TXMLTagKind : uint8_t { xtElement = 0, xtText = 1, xtComment = 2 };

// The process-wide switch that keeps runs of white space inside attribute values. The engine turns
// it on at start-up, before any document is read. It is the reader's own setting, not run state:
// the tools read documents with it as well, without any engine run.
extern bool KeepValueSpaces;

// A syntax error of a document. The message ends in " Line %d, position %d.", computed from the
// document text and the 1-based index of the offending byte.
class TXMLParserError : public std::runtime_error {
 public:
  TXMLParserError(std::string_view message, size_t index, std::string_view text);
  // An error found in a parsed tree, at the element that starts at `line` and `position`.
  TXMLParserError(std::string_view message, std::pair<int, int> place);

  int Line() const { return line_; }
  int Position() const { return position_; }

 private:
  int line_;
  int position_;
};

// The attribute lines of an element, each the name, "=" and the value, in document order; names
// may repeat. The lines share one buffer. An element the reader made keeps its lines in the
// document's storage until something changes them; lines added or changed, and every copy, are
// the element's own, in one buffer that takes exactly the room it needs.
class TXMLAttributes {
 public:
  TXMLAttributes() = default;
  TXMLAttributes(const TXMLAttributes& other) { *this = other; }
  TXMLAttributes(TXMLAttributes&& other) noexcept { *this = std::move(other); }
  TXMLAttributes& operator=(const TXMLAttributes& other);
  TXMLAttributes& operator=(TXMLAttributes&& other) noexcept;
  ~TXMLAttributes() = default;

  size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  std::string_view operator[](size_t index) const {
    const size_t start = index == 0 ? 0 : ends_[index - 1];
    return std::string_view(text_ + start, ends_[index] - start);
  }
  std::string_view front() const { return (*this)[0]; }
  // Appends one line.
  void push_back(std::string_view line);
  // Appends the line name=value.
  void Add(std::string_view name, std::string_view value);
  // Appends all lines of `other`.
  void Append(const TXMLAttributes& other);
  void clear();
  std::vector<std::string> Lines() const { return std::vector<std::string>(begin(), end()); }

  class Iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = std::string_view;
    using difference_type = std::ptrdiff_t;
    using pointer = const std::string_view*;
    using reference = std::string_view;
    Iterator() = default;
    Iterator(const TXMLAttributes* owner, size_t index) : owner_(owner), index_(index) {}
    std::string_view operator*() const { return (*owner_)[index_]; }
    Iterator& operator++() {
      ++index_;
      return *this;
    }
    Iterator operator++(int) {
      Iterator before = *this;
      ++index_;
      return before;
    }
    bool operator==(const Iterator& other) const { return index_ == other.index_; }

   private:
    const TXMLAttributes* owner_ = nullptr;
    size_t index_ = 0;
  };
  Iterator begin() const { return Iterator(this, 0); }
  Iterator end() const { return Iterator(this, size()); }

 private:
  friend class TXMLParser;
  struct Owned {
    std::string text;
    std::vector<size_t> ends;  // where each line ends in text
  };
  // Takes lines that lie in storage outliving this object: `count` lines in `text`, ending at `ends`.
  void Borrow(const char* text, const size_t* ends, size_t count) {
    owned_.reset();
    text_ = text;
    ends_ = ends;
    count_ = count;
  }
  // Makes the lines this object's own before they change.
  Owned& Own();
  // Points the view at the owned lines after they changed.
  void Refresh();

  const char* text_ = nullptr;
  const size_t* ends_ = nullptr;
  size_t count_ = 0;
  std::unique_ptr<Owned> owned_;
};

// The storage of a parsed document: its nodes and their attribute lines, in blocks released
// together with the node that the document was parsed into.
class TXMLArena;
struct TXMLArenaDeleter {
  void operator()(TXMLArena* arena) const noexcept;
};

class TXMLTag;

// Takes elements out of a document while it is parsed, so that a long list need not live in the
// tree: the children of an element it claims are handed over one by one, each complete with its
// attributes and subtree, and then released; texts and comments between them are dropped.
class TXMLElementTaker {
 public:
  virtual ~TXMLElementTaker() = default;
  // Asked when the start tag of an element of the tree has ended; true claims its children.
  virtual bool TakesChildrenOf(const TXMLTag& element) = 0;
  // One child of a claimed element; the node lives only during the call. May raise
  // TXMLParserError, which ends the parse.
  virtual void Take(const TXMLTag& child) = 0;
};

// Levels deeper than this are written with this many TABs. The reader ignores indentation, and the
// documents of a project nest a few levels deep.
inline constexpr int kMaxXMLIndent = 64;

// Takes a written document piece by piece, in order.
class TXMLSink {
 public:
  virtual ~TXMLSink() = default;
  // False when the piece could not be taken; the writer stops there.
  virtual bool Write(std::string_view text) = 0;
};

// The owned, ordered children of one node. Adding a node makes the owner its parent.
class TXMLTagList {
 public:
  explicit TXMLTagList(TXMLTag& owner) : owner_(&owner) {}
  TXMLTagList(const TXMLTagList&) = delete;
  TXMLTagList& operator=(const TXMLTagList&) = delete;
  ~TXMLTagList();

  size_t Count() const { return items_.size(); }
  bool Empty() const { return items_.empty(); }
  TXMLTag& Items(size_t index) const { return *items_[index]; }
  // Appends `child`, sets its parent and answers it.
  TXMLTag& Add(std::unique_ptr<TXMLTag> child);
  // Releases every child and its subtree.
  void Clear();

  // Releases the child at `index` and its subtree.
  void Delete(size_t index);

  auto begin() const { return Iterator{items_.begin()}; }
  auto end() const { return Iterator{items_.end()}; }

 private:
  friend class TXMLParser;
  struct Iterator {
    std::vector<TXMLTag*>::const_iterator at;
    TXMLTag& operator*() const { return **at; }
    Iterator& operator++() { ++at; return *this; }
    bool operator==(const Iterator&) const = default;
  };

  // Appends a node the list now owns.
  TXMLTag& AddNode(TXMLTag* child);
  // Releases `nodes` and their subtrees, without recursion.
  static void Release(std::vector<TXMLTag*> nodes);

  TXMLTag* owner_;
  std::vector<TXMLTag*> items_;  // owned: from the heap, or from a document's storage
};

// One node of a document: an element with its attributes and children, a text or a comment.
class TXMLTag {
 public:
  TXMLTag() : children_(*this) {}
  TXMLTag(const TXMLTag&) = delete;
  TXMLTag& operator=(const TXMLTag&) = delete;
  ~TXMLTag();

  TXMLTagKind Kind() const { return kind_; }
  void SetKind(TXMLTagKind kind) { kind_ = kind; }
  // The enclosing element; null for a root and a free-standing node.
  TXMLTag* Parent() const { return parent_; }
  TXMLTagList& Children() { return children_; }
  const TXMLTagList& Children() const { return children_; }
  TXMLAttributes& Attributes() { return attributes_; }
  const TXMLAttributes& Attributes() const { return attributes_; }
  // Appends the line name=value.
  void AddAttribute(std::string_view name, std::string_view value);

  const std::string& Name() const { return name_; }
  // Names are stored in lower case, whoever sets them.
  void SetName(std::string_view name);
  const std::string& Value() const { return value_; }
  void SetValue(std::string value) { value_ = std::move(value); }
  // Where the parser found the element's start tag; 0 for the root and for nodes made otherwise.
  int32_t Column() const { return column_; }
  int32_t Line() const { return line_; }

  // Empties name, value, attributes and children.
  void Clear();
  // Replaces this node's content by the document in `text`; this node becomes its root element.
  // Throws TXMLParserError, leaving what was read so far in the node.
  void Parse(std::string_view text);
  // The same, with the children of the elements `taker` claims handed to it instead of kept.
  void Parse(std::string_view text, TXMLElementTaker& taker);

  // The node and its subtree as text, indented for nesting level `level`.
  std::string GetXML(int level) const;
  std::string AsXML() const { return GetXML(0); }
  // The same text handed to `sink` in pieces of a bounded size; false when the sink refused one.
  bool WriteXML(TXMLSink& sink, int level = 0) const;
  // The attributes as they appear in a start tag, without surrounding white space.
  std::string AttributesText() const;

  // Reads and parses a whole file (a Windows path). False when the file cannot be read; parser
  // errors propagate.
  bool LoadFromFile(std::string_view fileName);
  // Writes AsXML to a file (a Windows path); false for a node without a name or when the file
  // cannot be written completely. The old file stays intact until the new one is complete.
  bool SaveToFile(std::string_view fileName) const;

  // Makes this node a copy of `source` and its subtree (name, kind, value and attributes).
  void Assign(const TXMLTag& source);

 private:
  friend class TXMLTagList;
  friend class TXMLParser;

  // Writes into `out`, handing it to `sink` (when there is one) whenever it has grown large.
  bool AppendXML(std::string& out, TXMLSink* sink, int level) const;

  // Declared first, so that it goes after the children it holds.
  std::unique_ptr<TXMLArena, TXMLArenaDeleter> arena_;
  TXMLTagKind kind_ = TXMLTagKind::xtElement;
  bool inArena_ = false;  // the node lies in the storage of a document above it
  TXMLTag* parent_ = nullptr;
  TXMLTagList children_;
  TXMLAttributes attributes_;
  std::string name_;
  std::string value_;
  int32_t column_ = 0;
  int32_t line_ = 0;
};

}  // namespace tessaly

// XML documents and the objects bound to them: a project database, a package database and silent
// settings are read from the document and written again. A first byte 0 reads with white space in
// attribute values collapsed, as before the engine's start-up switch; otherwise they keep it, as
// the engine and the tools read. Only documents read the second way are written and read again:
// collapsing loses, by design, the runs of blanks that character references make.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "database/XMLTag.h"
#include "database/XOClasses.h"
#include "fuzz/FuzzSupport.h"

using namespace tessaly;

namespace {

// The writer leaves out texts and comments made only of control characters and blanks.
bool IsBlank(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) > ' ') return false;
  }
  return true;
}

// The tree as one text that shows its elements, attributes, comments and texts. Blank texts and
// comments are left out and neighbouring texts joined with a blank, as the writer's layout (one
// node per line) makes the reader see them: only a skipped processing instruction separates two
// texts in a tree the reader built.
std::string Shape(const TXMLTag& root) {
  std::string shape;
  struct Frame {
    const TXMLTag* node;
    size_t next;
  };
  std::vector<Frame> stack{{&root, 0}};
  shape += "<" + root.Name();
  for (std::string_view line : root.Attributes()) shape.append(" [").append(line).append("]");
  bool inText = false;
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next == top.node->Children().Count()) {
      shape += inText ? "}>" : ">";
      stack.pop_back();
      inText = false;
      continue;
    }
    const TXMLTag& child = top.node->Children().Items(top.next++);
    if (child.Kind() != TXMLTagKind::xtElement && IsBlank(child.Value())) continue;
    if (child.Kind() == TXMLTagKind::xtText) {
      shape += inText ? " " : "{";
      shape += child.Value();
      inText = true;
      continue;
    }
    if (inText) shape += "}";
    inText = false;
    if (child.Kind() == TXMLTagKind::xtComment) {
      shape += "<!--" + child.Value() + "-->";
      continue;
    }
    shape += "<" + child.Name();
    for (std::string_view line : child.Attributes()) shape.append(" [").append(line).append("]");
    stack.push_back({&child, 0});
  }
  return shape;
}

// What the writer writes, the reader reads back into the same tree, which the writer writes the
// same way again.
void CheckWriterRoundTrip(const TXMLTag& document) {
  const std::string written = document.AsXML();
  TXMLTag again;
  try {
    again.Parse(written);
  } catch (const TXMLParserError& error) {
    fuzz::Fail(std::string("the writer's output does not parse: ") + error.what());
  }
  if (Shape(again) != Shape(document)) {
    fuzz::Fail("the writer's output reads back as another tree:\n" + Shape(document) + "\nagain:\n" + Shape(again));
  }
  const std::string rewritten = again.AsXML();
  TXMLTag third;
  third.Parse(rewritten);
  if (third.AsXML() != rewritten) fuzz::Fail("the writer's output is written differently each time");
}

// An object's XML form, loaded into a fresh object of its class and written again, is the same.
template <class T>
void CheckObjectRoundTrip(const TXMLTag& document, std::string_view rootName, bool merge) {
  TXMLObjectPtr<T> object = TXMLObject::Create<T>(nullptr);
  if (merge) {
    object->Merge(document);
  } else {
    object->Assign(document);
  }
  const std::string written = object->AsXML(rootName);
  TXMLTag reread;
  try {
    reread.Parse(written);
  } catch (const TXMLParserError& error) {
    fuzz::Fail(std::string("an object's XML does not parse: ") + error.what());
  }
  TXMLObjectPtr<T> copy = TXMLObject::Create<T>(nullptr);
  copy->Assign(reread);
  if (copy->AsXML(rootName) != written) {
    fuzz::Fail("an object's XML reads back differently:\n" + written + "\nagain:\n" + copy->AsXML(rootName));
  }
  TXMLObjectPtr<T> assigned = TXMLObject::Create<T>(nullptr);
  assigned->Assign(*object);
  if (assigned->AsXML(rootName) != written) fuzz::Fail("a copied object writes differently");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text = fuzz::AsText(data, size);
  KeepValueSpaces = !(size > 0 && data[0] == 0);
  if (!KeepValueSpaces) text.remove_prefix(1);

  TXMLTag document;
  try {
    document.Parse(text);
  } catch (const TXMLParserError& error) {
    if (error.Line() < 1 || error.Position() < 0) fuzz::Fail("a syntax error without its place");
    return 0;
  }
  if (KeepValueSpaces) CheckWriterRoundTrip(document);
  if (document.Name().empty()) return 0;
  if (!KeepValueSpaces) {
    TXMLObjectPtr<TxoMainDatabase> database = TXMLObject::Create<TxoMainDatabase>(nullptr);
    database->Merge(document);
    return 0;
  }
  CheckObjectRoundTrip<TxoMainDatabase>(document, kProjectRootName, true);
  CheckObjectRoundTrip<TxoPackage>(document, document.Name(), true);
  CheckObjectRoundTrip<TxoSilentSettings>(document, kSilentSettingsRootName, false);
  return 0;
}

#include "database/XMLTag.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "tests/database/SmallStack.h"

namespace tessaly {
namespace {

// Sets KeepValueSpaces for one test and restores it.
class ValueSpaces {
 public:
  explicit ValueSpaces(bool keep) : saved_(KeepValueSpaces) { KeepValueSpaces = keep; }
  ~ValueSpaces() { KeepValueSpaces = saved_; }

 private:
  bool saved_;
};

std::string ParseError(std::string_view text) {
  TXMLTag tag;
  try {
    tag.Parse(text);
  } catch (const TXMLParserError& error) {
    return error.what();
  }
  return "no error";
}

std::string FirstAttribute(std::string_view document) {
  TXMLTag tag;
  tag.Parse(document);
  return tag.Attributes().empty() ? "(none)" : std::string(tag.Attributes().front());
}

TEST(XMLTag, ParsesElementsAttributesAndPositions) {
  TXMLTag root;
  root.Parse("<?xml version=\"1.0\"?>\r\n<Project A=\"1\" b='two' a=\"3\">\r\n  <Item x=\"y\"/>\r\n"
             "\t<item><Sub/></ITEM>\r\n</project>");
  EXPECT_EQ(root.Name(), "project");
  EXPECT_EQ(root.Parent(), nullptr);
  EXPECT_EQ(root.Column(), 0);
  EXPECT_EQ(root.Line(), 0);
  // Attribute names keep their case and may repeat.
  EXPECT_EQ(root.Attributes().Lines(), (std::vector<std::string>{"A=1", "b=two", "a=3"}));

  std::vector<const TXMLTag*> elements;
  for (const TXMLTag& child : root.Children()) {
    if (child.Kind() == TXMLTagKind::xtElement) elements.push_back(&child);
  }
  ASSERT_EQ(elements.size(), 2u);
  EXPECT_EQ(elements[0]->Name(), "item");
  EXPECT_EQ(elements[0]->Parent(), &root);
  EXPECT_EQ(elements[0]->Line(), 3);
  EXPECT_EQ(elements[0]->Column(), 3);  // the column count at the name, less one
  EXPECT_EQ(elements[1]->Line(), 4);
  EXPECT_EQ(elements[1]->Column(), 2);
  // Every gap before a "<" inside an element is a text node, empty or not.
  ASSERT_EQ(elements[1]->Children().Count(), 3u);
  EXPECT_EQ(elements[1]->Children().Items(1).Name(), "sub");
}

TEST(XMLTag, TextRunsCollapseAndEveryGapMakesATextNode) {
  TXMLTag root;
  root.Parse("<a>  x \r\n  y <b/></a>");
  ASSERT_EQ(root.Children().Count(), 3u);  // "x y", b, and the empty text before </a>
  EXPECT_EQ(root.Children().Items(0).Kind(), TXMLTagKind::xtText);
  EXPECT_EQ(root.Children().Items(0).Value(), "x y");
  EXPECT_EQ(root.Children().Items(1).Name(), "b");
  EXPECT_EQ(root.Children().Items(2).Kind(), TXMLTagKind::xtText);
  EXPECT_EQ(root.Children().Items(2).Value(), "");

  // Character references are not decoded in text.
  root.Parse("<a>x &amp; &#x41; y</a>");
  EXPECT_EQ(root.Children().Items(0).Value(), "x &amp; &#x41; y");
}

TEST(XMLTag, AttributeValuesDecodeTwoDigitReferencesBackwards) {
  struct Case {
    const char* document;
    std::string attribute;
  };
  const Case cases[] = {
      {"<a v=\"&#x41;&#x26;#x42;\"/>", "v=A&#x42;"},  // a decoded "&" is not decoded again
      {"<a v=\"x&amp;y&#65;\"/>", "v=x&amp;y&#65;"},   // named and decimal forms stay
      {"<a v=\"&#x41x&#x4\"/>", "v=A&#x4"},          // the sixth byte goes whatever it is
      {"<a v=\"b&#xZZ;c\"/>", std::string("v=b\0c", 5)},  // an unreadable pair is 0
      {"<a v='say \"hi\" &#x3c;&#x3E;'/>", "v=say \"hi\" <>"},
      {"<a v=\" &#x20;x&#x09; \"/>", "v=x"},  // trimmed after decoding
      {"<a v=\"<>\"/>", "v=<>"},
  };
  for (const Case& c : cases) EXPECT_EQ(FirstAttribute(c.document), c.attribute) << c.document;
}

TEST(XMLTag, ValueSpacesAreKeptOnlyWhenAsked) {
  {
    ValueSpaces keep(true);
    EXPECT_EQ(FirstAttribute("<a v=\" x  y \"/>"), "v=x  y");
    EXPECT_EQ(FirstAttribute("<a v=\"x\r\ny\"/>"), "v=x  y");
  }
  {
    ValueSpaces collapse(false);
    EXPECT_EQ(FirstAttribute("<a v=\" x  y \"/>"), "v=x y");
    EXPECT_EQ(FirstAttribute("<a v=\"x\r\n\ty\"/>"), "v=x y");
  }
}

// Long values with white space, quotes and control bytes at every place: what is kept and what
// collapses does not depend on where in a value it lies, and a value the document ends in is dropped.
TEST(XMLTag, WhiteSpaceIsTreatedAlikeWhereverItLiesInALongValue) {
  for (const bool keep : {true, false}) {
    ValueSpaces spaces(keep);
    for (size_t at = 0; at < 24; ++at) {
      for (const std::string_view inserted : {"\t", "\r\n", "  ", "\x01", "\"", "\xE9"}) {
        std::string value(24, 'v');
        value.insert(at, inserted);
        value += "w";
        std::string expected = value;
        if (inserted != "\x01" && inserted != "\"" && inserted != "\xE9") {
          expected.replace(at, inserted.size(), keep ? std::string(inserted.size(), ' ') : " ");
        }
        // Blanks and control bytes at the start are trimmed.
        expected.erase(0, expected.find_first_not_of(" \x01"));
        EXPECT_EQ(FirstAttribute("<a v='" + value + "'/>"), "v=" + expected)
            << "keep " << keep << " at " << at << " inserted " << static_cast<int>(inserted[0]);
      }
    }
    // A value the document ends in is not an attribute; one before it is.
    EXPECT_EQ(FirstAttribute("<a v='12345678901234567890"), "(none)");
    EXPECT_EQ(FirstAttribute("<a u='1234567890123456789' v='12345678901234567890"),
              "u=1234567890123456789");
  }
}

TEST(XMLTag, SyntaxErrorsNameTheirPlace) {
  struct Case {
    const char* document;
    const char* message;
  };
  const Case cases[] = {
      {"<a><b></c></a>", "End tag \"c\" does not match the start tag \"b\". Line 1, position 9."},
      {"<a>\r\n  <b>\r\n  </cd  >",
       "End tag \"cd\" does not match the start tag \"b\". Line 3, position 7."},
      {"<a></a x>", "Right angle bracket (\">\") expected. Line 1, position 8."},
      {"<a></a/>", "Right angle bracket (\">\") expected. Line 1, position 7."},
      {"<a =\"1\">", "Attribute name expected. Line 1, position 4."},
      {"<a b=1>", "Opening quote character (single or double) expected. Line 1, position 6."},
      {"<a b \"1\">",
       "Equals sign (\"=\") expected between attribute name and value. Line 1, position 6."},
      {"<a b='1'c='2'>", "White space or tag closing expected. Line 1, position 9."},
      {"<a b.c='1'>", "Invalid character in the attribute name. Line 1, position 5."},
      {"<a:b>", "Invalid character in the tag name. Line 1, position 3."},
      {"< a>", "Invalid character in the tag name. Line 1, position 2."},
      {"<a><!DOCTYPE x></a>", "Syntax error. Line 1, position 5."},
      {"<a><!-x></a>", "Double-hyphen (\"--\") expected. Line 1, position 6."},
      {"<a><!-- x -- y --></a>", "Right angle bracket (\">\") expected. Line 1, position 13."},
      {"<?xml ?x><a/>", "Right angle bracket (\">\") expected. Line 1, position 8."},
      // CR bytes do not count towards the position.
      {"<a\rb=1>", "Opening quote character (single or double) expected. Line 1, position 5."},
      {"\n\n<a>\n</b>", "End tag \"b\" does not match the start tag \"a\". Line 4, position 3."},
      // An end tag while no element is open.
      {"</a>", "End tag \"a\" has no start tag. Line 1, position 3."},
      {"text </x >", "End tag \"x\" has no start tag. Line 1, position 9."},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseError(c.document), c.message) << c.document;
}

TEST(XMLTag, ErrorsKeepWhatWasReadAndReportTheirPlace) {
  TXMLTag root;
  try {
    root.Parse("<a x='1'>\n <b/>\n <c y=z/>");
    FAIL() << "no error";
  } catch (const TXMLParserError& error) {
    EXPECT_EQ(error.Line(), 3);
    EXPECT_EQ(error.Position(), 7);
  }
  EXPECT_EQ(root.Name(), "a");
  EXPECT_EQ(root.Attributes().size(), 1u);
  EXPECT_EQ(root.Children().Count(), 4u);  // text, b, text, c
}

TEST(XMLTag, LenientEndings) {
  TXMLTag root;
  // End tags match without regard to case, with blanks before ">".
  EXPECT_NO_THROW(root.Parse("<A><b></B ></a\r\n>"));
  EXPECT_EQ(root.Name(), "a");
  // Unclosed elements stand as read.
  root.Parse("<a><b><c x='1'>text");
  ASSERT_EQ(root.Children().Count(), 2u);
  EXPECT_EQ(root.Children().Items(1).Children().Items(1).Name(), "c");
  // Whatever follows the root's end is not read.
  EXPECT_NO_THROW(root.Parse("<a/> <b></c> <<<"));
  EXPECT_EQ(root.Name(), "a");
  EXPECT_EQ(root.Children().Count(), 0u);
  // An attribute name directly before the end of the tag is dropped.
  root.Parse("<a b='1' c>");
  EXPECT_EQ(root.Attributes().Lines(), std::vector<std::string>{"b=1"});
  // An empty text gives a root without a name, which writes nothing.
  root.Parse("");
  EXPECT_EQ(root.Name(), "");
  EXPECT_EQ(root.AsXML(), "");
  EXPECT_FALSE(root.SaveToFile("C:\\never-written.xml"));
}

TEST(XMLTag, CommentsInsideTheRootAreKept) {
  TXMLTag root;
  root.Parse("<!-- before --><a><!--  keep\r\n  this - -->x</a>");
  ASSERT_EQ(root.Children().Count(), 3u);
  EXPECT_EQ(root.Children().Items(1).Kind(), TXMLTagKind::xtComment);
  EXPECT_EQ(root.Children().Items(1).Value(), "  keep\r\n  this - ");
  EXPECT_EQ(root.AsXML(), "<a>\r\n<!--  keep\r\n  this - -->\r\nx\r\n</a>\r\n");
}

TEST(XMLTag, WritesTheFixedLayout) {
  TXMLTag root;
  root.SetName("A");
  root.AddAttribute("x", "1\"2");
  TXMLTag& b = root.Children().Add(std::make_unique<TXMLTag>());
  b.SetName("b");
  EXPECT_EQ(root.Name(), "a");
  EXPECT_EQ(b.Parent(), &root);
  EXPECT_EQ(root.AsXML(), "<a x='1\"2'>\r\n\t<b/>\r\n</a>\r\n");

  TXMLTag parsed;
  parsed.Parse("<r><e a=\"1\" b=''><f/><!--c--><g>t</g></e><empty></empty></r>");
  EXPECT_EQ(parsed.AsXML(),
            "<r>\r\n"
            "\t<e a=\"1\" b=\"\">\r\n"
            "\t\t<f/>\r\n"
            "<!--c-->\r\n"
            "\t\t<g>\r\n"
            "t\r\n"
            "\t\t</g>\r\n"
            "\t</e>\r\n"
            "\t<empty>\r\n"
            "\t</empty>\r\n"
            "</r>\r\n");
  EXPECT_EQ(parsed.Children().Items(1).GetXML(2), "\t\t<e a=\"1\" b=\"\">\r\n\t\t\t<f/>\r\n"
                                                  "<!--c-->\r\n\t\t\t<g>\r\nt\r\n\t\t\t</g>\r\n"
                                                  "\t\t</e>\r\n");
}

TEST(XMLTag, AttributeValuesAreEncodedForTheirQuote) {
  struct Case {
    std::string value;
    const char* written;
  };
  const Case cases[] = {
      {"plain <value> 'x'", "v=\"plain <value> 'x'\""},
      {"both \" and '", "v='both \" and &#x27;'"},
      {"a&b", "v=\"a&#x26;b\""},
      {"tab\tcr\rlf\nend", "v=\"tab&#x09;cr&#x0D;lf&#x0A;end\""},
      {"\x7f\x80\xa9\xbf\xc0\xe9\xff", "v=\"&#x7F;&#x80;&#xA9;&#xBF;\xc0\xe9\xff\""},
      {"", "v=\"\""},
  };
  for (const Case& c : cases) {
    TXMLTag tag;
    tag.AddAttribute("v", c.value);
    EXPECT_EQ(tag.AttributesText(), c.written) << c.value;
    // What is written reads back as it was (values are trimmed, so none of these has blanks at
    // its ends).
    TXMLTag reread;
    reread.Parse("<a " + tag.AttributesText() + "/>");
    EXPECT_EQ(reread.Attributes().front(), "v=" + c.value);
  }
  TXMLTag several;
  several.AddAttribute("a", "1");
  several.AddAttribute("b", "2");
  EXPECT_EQ(several.AttributesText(), "a=\"1\" b=\"2\"");
}

TEST(XMLTag, WritingAndReadingAgainGivesTheSameText) {
  ValueSpaces keep(true);
  TXMLTag first;
  first.Parse("<?xml version='1.0'?><doc kind='x  y' q='\"'>\n<!--note-->\n<list>"
              "<i n='1'/><i n='&#x0D;&#x0A;2'>text  more</i></list>\n</doc>");
  const std::string text = first.AsXML();
  TXMLTag second;
  second.Parse(text);
  EXPECT_EQ(second.AsXML(), text);
}

TEST(XMLTag, AssignCopiesTheWholeSubtree) {
  TXMLTag source;
  source.Parse("<config a='1'><group name='g'>text<!--c--><p v='x'/></group></config>");
  TXMLTag copy;
  copy.Parse("<old><stale/></old>");
  copy.Assign(source);
  EXPECT_EQ(copy.AsXML(), source.AsXML());
  EXPECT_EQ(copy.Children().Items(1).Parent(), &copy);

  // Copies between a node and its own subtree still end and lose nothing.
  TXMLTag& group = source.Children().Items(1);
  group.Assign(source);
  EXPECT_EQ(group.Name(), "config");
  EXPECT_EQ(group.Children().Items(1).Name(), "group");
  TXMLTag& p = group.Children().Items(1).Children().Items(3);
  ASSERT_EQ(p.Name(), "p");
  source.Assign(p);
  EXPECT_EQ(source.AsXML(), "<p v=\"x\"/>\r\n");
}

TEST(XMLTag, ParsesIntoANodeOfAnotherTree) {
  TXMLTag outer;
  outer.SetName("outer");
  TXMLTag& inner = outer.Children().Add(std::make_unique<TXMLTag>());
  inner.Parse("<inner><x/></inner><ignored/>");
  EXPECT_EQ(inner.Name(), "inner");
  EXPECT_EQ(inner.Parent(), &outer);
  EXPECT_EQ(outer.AsXML(), "<outer>\r\n\t<inner>\r\n\t\t<x/>\r\n\t</inner>\r\n</outer>\r\n");
}

TXMLTag* ChildNamed(TXMLTag& parent, std::string_view name) {
  for (TXMLTag& child : parent.Children()) {
    if (child.Kind() == TXMLTagKind::xtElement && child.Name() == name) return &child;
  }
  return nullptr;
}

// A document keeps its nodes and attribute texts in storage of its own: whatever is taken from it
// (copies, moved lines, assigned subtrees) stays intact once the document is gone.
TEST(XMLTag, WhatIsTakenFromADocumentOutlivesIt) {
  TXMLAttributes copied;
  TXMLAttributes moved;
  TXMLTag assigned;
  {
    TXMLTag document;
    document.Parse("<r><a x='1' y='two'/><b z='3'/><c w='4'><d/></c></r>");
    copied = ChildNamed(document, "a")->Attributes();
    moved = std::move(ChildNamed(document, "b")->Attributes());
    EXPECT_TRUE(ChildNamed(document, "b")->Attributes().empty());
    TXMLTag& c = *ChildNamed(document, "c");
    c.AddAttribute("v", "5");  // a parsed element's lines change
    assigned.Assign(c);
  }
  EXPECT_EQ(copied.Lines(), (std::vector<std::string>{"x=1", "y=two"}));
  EXPECT_EQ(moved.Lines(), std::vector<std::string>{"z=3"});
  EXPECT_EQ(assigned.AsXML(), "<c w=\"4\" v=\"5\">\r\n\t<d/>\r\n</c>\r\n");
}

TEST(XMLTag, DocumentsParsedIntoParsedTreesAndChildrenDeleted) {
  TXMLTag outer;
  outer.Parse("<o><slot k='v'/><tail t='1'/></o>");
  TXMLTag& slot = *ChildNamed(outer, "slot");
  slot.Parse("<slot n='1'><deep m='2'/></slot>");
  // The element's own lines stay; the parse adds the new root's.
  EXPECT_EQ(slot.Attributes().Lines(), (std::vector<std::string>{"k=v", "n=1"}));
  EXPECT_EQ(outer.AsXML(),
            "<o>\r\n\t<slot k=\"v\" n=\"1\">\r\n\t\t<deep m=\"2\"/>\r\n\t</slot>\r\n"
            "\t<tail t=\"1\"/>\r\n</o>\r\n");

  // Deleting a child releases it with its subtree; the others keep their place.
  TXMLTagList& children = outer.Children();
  for (size_t i = 0; i < children.Count(); ++i) {
    if (&children.Items(i) == &slot) {
      children.Delete(i);
      break;
    }
  }
  EXPECT_EQ(ChildNamed(outer, "slot"), nullptr);
  EXPECT_EQ(outer.AsXML(), "<o>\r\n\t<tail t=\"1\"/>\r\n</o>\r\n");
  children.Add(std::make_unique<TXMLTag>()).SetName("added");
  EXPECT_EQ(outer.AsXML(), "<o>\r\n\t<tail t=\"1\"/>\r\n\t<added/>\r\n</o>\r\n");

  // Parsing again replaces the tree; the root's lines are appended, as with any parse.
  outer.Parse("<p q='r'/>");
  EXPECT_EQ(outer.AsXML(), "<p q=\"r\"/>\r\n");
}

std::string Nested(int depth) {
  std::string text;
  text.reserve(static_cast<size_t>(depth) * 7);
  for (int i = 0; i < depth; ++i) text += "<n>";
  for (int i = 0; i < depth; ++i) text += "</n>";
  return text;
}

TEST(XMLTag, DeepDocumentsAreReadCopiedAndReleasedWithoutRecursion) {
  const std::string text = Nested(100000);
  auto root = std::make_unique<TXMLTag>();
  root->Parse(text);
  TXMLTag copy;
  copy.Assign(*root);
  root.reset();
  const TXMLTag* node = &copy;
  int depth = 1;
  while (node->Children().Count() > 1) {
    node = &node->Children().Items(1);
    ++depth;
  }
  EXPECT_EQ(depth, 100000);
  copy.Clear();
  EXPECT_EQ(copy.Children().Count(), 0u);
}

// Collects what a writer hands on, piece by piece; refuses pieces after `accepted` of them.
class PieceSink : public TXMLSink {
 public:
  bool Write(std::string_view text) override {
    if (pieces == accepted) return false;
    ++pieces;
    largest = std::max(largest, text.size());
    written += text;
    return true;
  }
  size_t accepted = SIZE_MAX;
  size_t pieces = 0;
  size_t largest = 0;
  std::string written;
};

// Deep levels are indented no further than kMaxXMLIndent, so the text of a deep tree grows with
// its depth, not with its square; the writer runs on a thread whose stack a recursion this deep
// would overflow, and hands its text on in pieces.
TEST(XMLTag, DeepDocumentsAreWrittenWithoutRecursionInBoundedPieces) {
  constexpr size_t kDepth = 20000;
  PieceSink sink;
  bool sameAfterReading = false, sameAsText = false;
  test::RunOnSmallStack([&] {
    TXMLTag root;
    root.Parse(Nested(kDepth));
    ASSERT_TRUE(root.WriteXML(sink));
    sameAsText = root.AsXML() == sink.written;
    TXMLTag again;
    again.Parse(sink.written);
    sameAfterReading = again.AsXML() == sink.written;
  });
  // Each level writes its start and end tag ("<n>" and "</n>", each ended by CR LF), both
  // indented by one TAB per level up to kMaxXMLIndent.
  size_t indents = 0;
  for (size_t level = 0; level < kDepth; ++level) indents += std::min<size_t>(level, kMaxXMLIndent);
  EXPECT_EQ(sink.written.size(), kDepth * (5 + 6) + 2 * indents);
  EXPECT_NE(sink.written.find(std::string(kMaxXMLIndent, '\t') + "<n>"), std::string::npos);
  EXPECT_EQ(sink.written.find(std::string(kMaxXMLIndent + 1, '\t')), std::string::npos);
  EXPECT_GT(sink.pieces, 1u);
  EXPECT_LT(sink.largest, 128u * 1024);
  EXPECT_TRUE(sameAsText);
  EXPECT_TRUE(sameAfterReading);

  // A sink that refuses a piece stops the writer.
  TXMLTag root;
  root.Parse(Nested(kDepth));
  PieceSink refusing;
  refusing.accepted = 1;
  EXPECT_FALSE(root.WriteXML(refusing));
  EXPECT_EQ(refusing.pieces, 1u);
}

// Records what a taker is handed: each child as text, with the place of its start tag.
class RecordingTaker : public TXMLElementTaker {
 public:
  bool TakesChildrenOf(const TXMLTag& element) override { return element.Name() == "list"; }
  void Take(const TXMLTag& child) override {
    if (child.Name() == "bad") throw TXMLParserError("Refused.", {child.Line(), child.Column()});
    EXPECT_EQ(child.Parent()->Name(), "list");
    taken.push_back(std::to_string(child.Line()) + ":" + std::to_string(child.Column()) + " " +
                    child.AsXML());
  }
  std::vector<std::string> taken;
};

TEST(XMLTag, ClaimedChildrenGoToTheTakerAndLeaveTheTree) {
  RecordingTaker taker;
  TXMLTag root;
  root.Parse("<r><list a='1'>\n <i x='1'/><!-- c --> text <i y='&#x41;b'><sub k='v'/></i>\n</list>"
             "<keep><i z='3'/></keep><list/><List><i w='4'/></List></r>",
             taker);
  EXPECT_EQ(taker.taken,
            (std::vector<std::string>{"2:2 <i x=\"1\"/>\r\n", "2:29 <i y=\"Ab\">\r\n\t<sub k=\"v\"/>\r\n</i>\r\n",
                                      "3:47 <i w=\"4\"/>\r\n"}));
  EXPECT_EQ(root.AsXML(),
            "<r>\r\n\t<list a=\"1\"/>\r\n\t<keep>\r\n\t\t<i z=\"3\"/>\r\n\t</keep>\r\n\t<list/>\r\n"
            "\t<list/>\r\n</r>\r\n");

  // Errors inside a taken child, and the taker's own, end the parse with their place.
  for (const auto& [text, message] : std::vector<std::pair<std::string, std::string>>{
           {"<r><list><i x='1'></j></list></r>",
            "End tag \"j\" does not match the start tag \"i\". Line 1, position 21."},
           {"<r><list><i/>\n<bad/></list></r>", "Refused. Line 2, position 1."}}) {
    RecordingTaker failing;
    TXMLTag tree;
    try {
      tree.Parse(text, failing);
      ADD_FAILURE() << text;
    } catch (const TXMLParserError& error) {
      EXPECT_EQ(error.what(), message) << text;
    }
  }
}

}  // namespace
}  // namespace tessaly

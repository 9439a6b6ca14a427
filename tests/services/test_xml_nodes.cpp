// XML node records over TinyXML, and the module's bounded string duplicate.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "string_dup.h"
#include "xml_nodes.h"

namespace {

// Passes the string's own length, so the parser reads exactly the characters each test builds.
XmlRecord* Parse(const std::string& text) { return XmlParseText(text.c_str(), text.size(), "doc"); }

TEST(XmlNodes, RootElementWithAttributes) {
  // The result is a document handle of type kXmlOther; the XML declaration does not appear as its
  // first child, and the root element does.
  XmlRecord* doc = Parse(R"(<?xml version="1.0"?><Preset NAME="EBU R128" group="2"/>)");
  ASSERT_NE(doc, nullptr);
  EXPECT_NE(doc->mDocument, nullptr);
  EXPECT_EQ(doc->mType, kXmlOther);
  XmlRecord* root = XmlFirstChild(doc);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->mType, kXmlElement);
  EXPECT_STREQ(root->mName, "Preset");
  EXPECT_EQ(root->mNext, nullptr);
  EXPECT_EQ(root->mFirstChild, nullptr);
  ASSERT_NE(root->mAttributes, nullptr);
  EXPECT_STREQ(root->mAttributes->mName, "NAME");
  // Attributes are linked in source order, so NAME comes first and group second.
  EXPECT_STREQ(root->mAttributes->mNext->mValue, "2");

  // Returns the attribute record itself, found by a name comparison that ignores case.
  EXPECT_EQ(XmlFindAttribute(root, "name"), root->mAttributes);  // case ignored
  // Unlike XmlFindAttribute, this returns a separate copy of the value, which the caller releases
  // with XmlFreeText.
  char* value = XmlGetAttribute(root, "Name");
  ASSERT_NE(value, nullptr);
  EXPECT_STREQ(value, "EBU R128");
  EXPECT_NE(value, root->mAttributes->mValue);  // a copy
  XmlFreeText(value);

  // Only whole names match: the empty name, a prefix, a longer name and a different name all
  // return nullptr.
  for (const char* missing : {"", "nam", "names", "group2"}) EXPECT_EQ(XmlFindAttribute(root, missing), nullptr);
  EXPECT_EQ(XmlFindAttribute(root, nullptr), nullptr);
  EXPECT_EQ(XmlFindAttribute(nullptr, "name"), nullptr);
  EXPECT_EQ(XmlGetAttribute(root, "missing"), nullptr);
  EXPECT_EQ(XmlFirstChild(nullptr), nullptr);
  XmlClose(doc);
  // A null handle is accepted and does nothing.
  XmlClose(nullptr);
}

TEST(XmlNodes, ChildrenTextAndTopLevelSiblings) {
  XmlRecord* doc = Parse("<a><b>hello</b><!-- note --><c/></a><!-- after -->");
  ASSERT_NE(doc, nullptr);
  XmlRecord* a = XmlFirstChild(doc);
  ASSERT_NE(a, nullptr);
  XmlRecord* b = a->mFirstChild;
  ASSERT_NE(b, nullptr);
  EXPECT_STREQ(b->mName, "b");
  ASSERT_NE(b->mFirstChild, nullptr);
  // A text node keeps its content in mValue and has no name.
  EXPECT_EQ(b->mFirstChild->mType, kXmlText);
  EXPECT_STREQ(b->mFirstChild->mValue, "hello");
  EXPECT_EQ(b->mFirstChild->mName, nullptr);
  XmlRecord* comment = b->mNext;
  ASSERT_NE(comment, nullptr);
  // The comment becomes a nameless kXmlOther record that stays in the sibling chain, so c is still
  // reached through mNext.
  EXPECT_EQ(comment->mType, kXmlOther);
  EXPECT_EQ(comment->mName, nullptr);
  ASSERT_NE(comment->mNext, nullptr);
  EXPECT_STREQ(comment->mNext->mName, "c");
  ASSERT_NE(a->mNext, nullptr);  // the comment after the root element
  EXPECT_EQ(a->mNext->mType, kXmlOther);
  XmlClose(doc);
}

TEST(XmlNodes, RejectedTexts) {
  const std::string good = "<root a=\"1\"/>";
  struct Case {
    const char* what;
    const char* text;
    size_t length;
  } cases[] = {
      {"null text", nullptr, 0},
      {"length one short", good.c_str(), good.size() - 1},
      {"embedded zero", "<a/>\0<b/>", 9},
      {"not XML", "<a><b></a>", 10},
      {"empty", "", 0},
  };
  // Each case must give nullptr: null text, a length that cuts off the final '>', a zero byte
  // inside the length, mismatched tags, and empty text.
  for (const auto& c : cases) EXPECT_EQ(XmlParseText(c.text, c.length, nullptr), nullptr) << c.what;

  // Only the given bytes are read: a buffer without a terminator is fine.
  const char unterminated[] = {'<', 'x', '/', '>'};
  XmlRecord* doc = XmlParseText(unterminated, sizeof unterminated, nullptr);
  ASSERT_NE(doc, nullptr);
  EXPECT_STREQ(XmlFirstChild(doc)->mName, "x");
  XmlClose(doc);

  // Text without any element parses to a handle without a root.
  doc = Parse("<!-- only a comment -->");
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(XmlFirstChild(doc), nullptr);
  XmlClose(doc);
}

std::string Nested(size_t depth, const std::string& inner) {
  std::string text;
  // Each level's attribute value contains '>' and '/', so anything that counted nesting by
  // scanning raw markup characters would count wrongly.
  for (size_t i = 0; i < depth; ++i) text += "<d k=\"a>b/\">";
  text += inner;
  for (size_t i = 0; i < depth; ++i) text += "</d>";
  return text;
}

TEST(XmlNodes, DeepAndWideDocuments) {
  // Markup inside comments, CDATA and attribute values does not count as nesting.
  const std::string deep =
      Nested(kXmlMaxNesting, "<!-- <d><d> --><![CDATA[<d><d>]]><e a='<'/>bottom");
  XmlRecord* doc = Parse(deep);
  ASSERT_NE(doc, nullptr);
  const XmlRecord* r = XmlFirstChild(doc);
  size_t depth = 0;
  // Follows first children while they are elements; the innermost d's first child is the comment,
  // so the walk counts exactly the kXmlMaxNesting d levels.
  for (; r && r->mType == kXmlElement; r = r->mFirstChild) ++depth;
  EXPECT_EQ(depth, kXmlMaxNesting);
  XmlClose(doc);

  // Deeper texts are refused before the parser's recursion can exhaust the stack.
  EXPECT_EQ(Parse(Nested(kXmlMaxNesting + 1, "")), nullptr);
  EXPECT_EQ(Parse(Nested(200000, "")), nullptr);

  constexpr int kWidth = 50000;
  std::string wide = "<w>";
  // 50000 siblings, each with an attribute n holding its index.
  for (int i = 0; i < kWidth; ++i) wide += "<i n=\"" + std::to_string(i) + "\"/>";
  wide += "</w>";
  doc = Parse(wide);
  ASSERT_NE(doc, nullptr);
  int count = 0;
  const XmlRecord* last = nullptr;
  for (const XmlRecord* i = XmlFirstChild(doc)->mFirstChild; i; i = i->mNext, ++count) last = i;
  EXPECT_EQ(count, kWidth);
  ASSERT_NE(last, nullptr);
  // "N" finds the lowercase n because case is ignored; the last sibling holds 49999.
  EXPECT_STREQ(XmlFindAttribute(last, "N")->mValue, std::to_string(kWidth - 1).c_str());
  XmlClose(doc);
}

TEST(StringDup, CopiesAtMostCountCharacters) {
  struct Case {
    const char* text;
    size_t count;
    const char* expected;
  } cases[] = {{"preset", 100, "preset"}, {"preset", 3, "pre"}, {"preset", 6, "preset"},
               {"preset", 0, ""},         {"", 5, ""}};
  for (const auto& c : cases) {
    // Copies at most count characters and always adds a terminator: ("preset", 3) gives "pre", and
    // a count of 0 gives an empty string, not nullptr.
    char* copy = q5::strndup(c.text, c.count);
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy, c.expected);
    EXPECT_NE(copy, c.text);
    std::free(copy);
  }
  // Reads nothing past the count: a heap buffer without a terminator.
  char* raw = static_cast<char*>(std::malloc(4));
  // Fills exactly the four allocated bytes with no terminator, so the copy must stop at the count.
  std::memcpy(raw, "abcd", 4);
  char* copy = q5::strndup(raw, 4);
  EXPECT_STREQ(copy, "abcd");
  std::free(copy);
  std::free(raw);
  // A null source gives nullptr.
  EXPECT_EQ(q5::strndup(nullptr, 4), nullptr);
}

}  // namespace

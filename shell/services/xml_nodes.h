#pragma once
// A procedural layer over TinyXML: parses an XML text held in memory and
// turns the tree into plain linked records, with attribute lookups by name.
// A handle owns its parsed document and every record reachable from it;
// XmlClose releases all of them. Names and values point into the parsed
// document and stay valid until XmlClose. No shared state: handles may be
// used on different threads, each by one thread at a time.

#include <cstddef>
#include <cstdint>

class TiXmlDocument;

enum EXmlRecordType : int32_t {
  kXmlOther = 0,    // comment, declaration, unknown markup; handle; attribute
  kXmlElement = 1,
  kXmlText = 2,
};

// One kind of record for the document handle, nodes and attributes.
struct XmlRecord {
  TiXmlDocument* mDocument = nullptr;  // handle only: the parsed document
  int32_t mReserved = 0;
  int32_t mType = kXmlOther;           // nodes only, see EXmlRecordType
  const char* mName = nullptr;         // element: tag name; attribute: name
  const char* mValue = nullptr;        // text node: text; attribute: value
  XmlRecord* mAttributes = nullptr;    // element: first attribute
  XmlRecord* mFirstChild = nullptr;    // node: first child; handle: root element
  XmlRecord* mNext = nullptr;          // node: next sibling; attribute: next attribute
};

// Deepest element nesting XmlParseText accepts; deeper texts are refused
// because the parser's recursion could exhaust the calling thread's stack.
inline constexpr size_t kXmlMaxNesting = 1000;

// Parses the `length` bytes at `text` (no byte beyond them is read). Null
// when text is null, the bytes hold a zero byte, nest elements deeper than
// kXmlMaxNesting, or do not parse. The
// conversion starts at the first element and takes the nodes after it too.
// documentName may be null.
XmlRecord* XmlParseText(const char* text, size_t length, const char* documentName);

// mFirstChild of the record; null for null.
XmlRecord* XmlFirstChild(const XmlRecord* record);

// The first attribute of the record whose name equals `name` ignoring ASCII
// case; null for a null record, a null or empty name, or no match.
XmlRecord* XmlFindAttribute(const XmlRecord* record, const char* name);

// A malloc'd copy of that attribute's value (release with XmlFreeText), or null.
char* XmlGetAttribute(const XmlRecord* record, const char* name);
void XmlFreeText(char* text);

// Deletes the document, every record of the handle and the handle itself.
// Null is ignored.
void XmlClose(XmlRecord* handle);

#include "xml_nodes.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include <tinyxml.h>

namespace {

bool EqualIgnoringAsciiCase(const char* a, const char* b) {
  const auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
  for (; *a && *b; ++a, ++b)
    if (lower(static_cast<unsigned char>(*a)) != lower(static_cast<unsigned char>(*b))) return false;
  return *a == *b;
}

// Converts the attributes of one element; false when memory ran out (the
// records made so far are linked in and released with the handle).
bool ConvertAttributes(const TiXmlElement* element, XmlRecord** slot) {
  for (const TiXmlAttribute* a = element->FirstAttribute(); a; a = a->Next()) {
    auto* record = new (std::nothrow) XmlRecord;
    if (!record) return false;
    record->mName = a->Name();
    record->mValue = a->Value();
    *slot = record;
    slot = &record->mNext;
  }
  return true;
}

// Converts `first`, its descendants and its following siblings into records
// hung at *slot. Iterative, so neither deep nesting nor long sibling lists
// grow the call stack.
bool ConvertNodes(const TiXmlNode* first, XmlRecord** slot) {
  std::vector<std::pair<const TiXmlNode*, XmlRecord**>> pending;
  pending.emplace_back(first, slot);
  while (!pending.empty()) {
    auto [node, target] = pending.back();
    pending.pop_back();
    auto* record = new (std::nothrow) XmlRecord;
    if (!record) return false;
    *target = record;
    if (const TiXmlElement* element = node->ToElement()) {
      record->mType = kXmlElement;
      record->mName = element->Value();
      if (!ConvertAttributes(element, &record->mAttributes)) return false;
    } else if (node->ToText()) {
      record->mType = kXmlText;
      record->mValue = node->Value();
    }
    if (const TiXmlNode* next = node->NextSibling()) pending.emplace_back(next, &record->mNext);
    if (const TiXmlNode* child = node->FirstChild()) pending.emplace_back(child, &record->mFirstChild);
  }
  return true;
}

void FreeRecords(XmlRecord* first) {
  std::vector<XmlRecord*> pending;
  if (first) pending.push_back(first);
  while (!pending.empty()) {
    XmlRecord* record = pending.back();
    pending.pop_back();
    for (XmlRecord* link : {record->mAttributes, record->mFirstChild, record->mNext})
      if (link) pending.push_back(link);
    delete record;
  }
}

// TinyXML parses and deletes nested elements recursively, so a hostile text
// of a few hundred kilobytes could exhaust the (host's) thread stack. Returns
// the deepest element nesting of the text, counting start tags that are
// still open; comments, CDATA, declarations and quoted attribute values are
// skipped so their '<' characters do not count.
size_t ElementNesting(const std::string& text) {
  size_t depth = 0, deepest = 0;
  size_t i = 0;
  const auto skipPast = [&](const char* end) {
    const size_t at = text.find(end, i);
    i = at == std::string::npos ? text.size() : at + std::strlen(end);
  };
  while ((i = text.find('<', i)) != std::string::npos) {
    if (text.compare(i, 4, "<!--") == 0) {
      skipPast("-->");
    } else if (text.compare(i, 9, "<![CDATA[") == 0) {
      skipPast("]]>");
    } else if (text.compare(i, 2, "<!") == 0 || text.compare(i, 2, "<?") == 0) {
      skipPast(">");
    } else if (text.compare(i, 2, "</") == 0) {
      if (depth > 0) --depth;
      skipPast(">");
    } else {
      // A start tag: find its end outside quoted attribute values.
      char quote = 0;
      size_t j = i + 1;
      for (; j < text.size(); ++j) {
        const char c = text[j];
        if (quote) {
          if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
          quote = c;
        } else if (c == '>') {
          break;
        }
      }
      const bool empty = j < text.size() && text[j - 1] == '/';
      if (!empty) deepest = std::max(deepest, ++depth);
      i = j < text.size() ? j + 1 : text.size();
    }
  }
  return deepest;
}

}  // namespace

XmlRecord* XmlParseText(const char* text, size_t length, const char* documentName) {
  if (!text || std::memchr(text, '\0', length)) return nullptr;
  // TinyXML reads up to a terminator; a private copy keeps it inside `length`.
  const std::string copy(text, length);
  if (ElementNesting(copy) > kXmlMaxNesting) return nullptr;
  auto* document = new TiXmlDocument(documentName ? documentName : "");
  document->Parse(copy.c_str(), nullptr, TIXML_ENCODING_UNKNOWN);
  if (document->Error()) {
    delete document;
    return nullptr;
  }
  auto* handle = new XmlRecord;
  handle->mDocument = document;
  if (const TiXmlElement* root = document->FirstChildElement()) {
    if (!ConvertNodes(root, &handle->mFirstChild)) {
      XmlClose(handle);
      return nullptr;
    }
  }
  return handle;
}

XmlRecord* XmlFirstChild(const XmlRecord* record) { return record ? record->mFirstChild : nullptr; }

XmlRecord* XmlFindAttribute(const XmlRecord* record, const char* name) {
  if (!record || !name || !*name) return nullptr;
  for (XmlRecord* a = record->mAttributes; a; a = a->mNext)
    if (a->mName && *a->mName && EqualIgnoringAsciiCase(a->mName, name)) return a;
  return nullptr;
}

char* XmlGetAttribute(const XmlRecord* record, const char* name) {
  const XmlRecord* a = XmlFindAttribute(record, name);
  return a && a->mValue ? strdup(a->mValue) : nullptr;
}

void XmlFreeText(char* text) { std::free(text); }

void XmlClose(XmlRecord* handle) {
  if (!handle) return;
  delete handle->mDocument;
  FreeRecords(handle->mFirstChild);
  delete handle;
}

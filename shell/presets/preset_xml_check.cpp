/*
 * Decides whether a preset document's bytes may be handed to the XML library, and returns the
 * first reason for refusal as an EXmlCheck. CheckPresetXmlText tests emptiness, size and UTF-8 in
 * that order. A Scanner then walks the text once from left to right, keeping a stack of open
 * element names; the stack gives both the nesting depth and the name each end tag must match. The
 * scanner keeps only views into the caller's text, so it lives no longer than the call.
 * XmlCheckText turns a result into a message.
 */
#include "preset_xml_check.h"

#include <string_view>
#include <vector>

namespace {

// Sequences are read by their lead byte: 0xC2–0xDF starts two bytes, 0xE0–0xEF three and 0xF0–0xF4
// four, and 0x80–0xC1 and 0xF5–0xFF are refused outright. Only the second byte gets a narrowed
// range (lo, hi); later bytes must be 0x80–0xBF.
bool ValidUtf8(const unsigned char* s, size_t n) {
  size_t i = 0;
  while (i < n) {
    const unsigned char c = s[i];
    if (c < 0x80) {
      // C0 controls, NUL among them, are refused except tab and line breaks; 0x7F passes.
      if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return false;
      ++i;
      continue;
    }
    int extra = 0;
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
      extra = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      extra = 2;
      if (c == 0xE0) lo = 0xA0;  // no overlong forms
      if (c == 0xED) hi = 0x9F;  // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
      extra = 3;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
    } else {
      return false;
    }
    // The lead needs extra bytes after it. With n = 10, i = 8 and extra = 2, n - i = 2 leaves room
    // for only one continuation byte, so the text ends mid-character and is refused.
    if (n - i <= size_t(extra)) return false;
    if (s[i + 1] < lo || s[i + 1] > hi) return false;
    for (int k = 2; k <= extra; ++k)
      if (s[i + k] < 0x80 || s[i + k] > 0xBF) return false;
    i += size_t(extra) + 1;
  }
  return true;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool IsAsciiAlpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) {
  return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
// Name characters as the XML library reads them: letters and '_' first, then
// also digits, '-', '.' and ':'; every non-ASCII byte counts as a letter.
bool IsNameStart(char c) { return IsAsciiAlpha(c) || c == '_' || static_cast<unsigned char>(c) >= 0x80; }
bool IsNameChar(char c) { return IsNameStart(c) || IsDigit(c) || c == '-' || c == '.' || c == ':'; }

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

class Scanner {
 public:
  explicit Scanner(std::string_view text) : s(text) {}

  EXmlCheck Run() {
    // A byte order mark is skipped, so a declaration may follow it, but nothing else may come
    // before the declaration.
    if (s.substr(0, 3) == "\xEF\xBB\xBF") i = 3;
    if (s.substr(i, 5) == "<?xml") {
      if (EXmlCheck r = Declaration(); r != EXmlCheck::kOk) return r;
    }
    bool rootSeen = false;
    while (i < s.size()) {
      const char c = s[i];
      if (c != '<') {
        if (depth() == 0) {
          // Only blanks around the root element.
          if (!IsSpace(c)) return EXmlCheck::kMalformed;
          ++i;
        } else if (c == '&') {
          if (!Reference()) return EXmlCheck::kMalformed;
        } else {
          ++i;
        }
        continue;
      }
      std::string_view rest = s.substr(i);
      // Comments are accepted at any depth, root level included, and their contents are not
      // examined.
      if (rest.starts_with("<!--")) {
        const size_t end = s.find("-->", i + 4);
        if (end == std::string_view::npos) return EXmlCheck::kMalformed;
        i = end + 3;
      } else if (rest.starts_with("<![CDATA[")) {
        const size_t end = s.find("]]>", i + 9);
        // CDATA is allowed only inside the root element.
        if (depth() == 0 || end == std::string_view::npos) return EXmlCheck::kMalformed;
        i = end + 3;
      } else if (rest.starts_with("</")) {
        if (depth() == 0 || !EndTag()) return EXmlCheck::kMalformed;
      } else if (rest.size() > 1 && IsNameStart(rest[1])) {
        if (depth() == 0 && rootSeen) return EXmlCheck::kMalformed;
        rootSeen = true;
        if (EXmlCheck r = StartTag(); r != EXmlCheck::kOk) return r;
      } else {
        // Declarations elsewhere, processing instructions, document types.
        return EXmlCheck::kMalformed;
      }
    }
    // Text with no element, or text ending with elements still open, is malformed.
    return rootSeen && depth() == 0 ? EXmlCheck::kOk : EXmlCheck::kMalformed;
  }

 private:
  size_t depth() const { return open.size(); }
  char At(size_t k) const { return k < s.size() ? s[k] : '\0'; }
  void SkipSpace() {
    while (i < s.size() && IsSpace(s[i])) ++i;
  }
  std::string_view Name() {
    const size_t start = i;
    if (!IsNameStart(At(i))) return {};
    while (i < s.size() && IsNameChar(s[i])) ++i;
    return s.substr(start, i - start);
  }

  // "&name;", "&#digits;" or "&#xhexdigits;".
  bool Reference() {
    ++i;
    if (At(i) == '#') {
      ++i;
      // Only a lowercase 'x' marks hex. At least one digit is needed, but only the form is
      // checked, not the digits' value or the entity name.
      const bool hex = At(i) == 'x';
      if (hex) ++i;
      const size_t start = i;
      while (hex ? IsHexDigit(At(i)) : IsDigit(At(i))) ++i;
      if (i == start) return false;
    } else if (Name().empty()) {
      return false;
    }
    if (At(i) != ';') return false;
    ++i;
    return true;
  }

  // A quoted attribute value; i is on the opening quote.
  bool QuotedValue(bool allowReferences) {
    const char quote = At(i);
    if (quote != '"' && quote != '\'') return false;
    ++i;
    while (i < s.size() && s[i] != quote) {
      // A raw '<' is refused even inside quotes.
      if (s[i] == '<') return false;
      if (s[i] == '&') {
        if (!allowReferences || !Reference()) return false;
      } else {
        ++i;
      }
    }
    if (i >= s.size()) return false;
    ++i;
    return true;
  }

  EXmlCheck Declaration() {
    // This moves i past "<?xml". A blank must follow, so "<?xmlfoo" is refused.
    i += 5;
    if (!IsSpace(At(i))) return EXmlCheck::kMalformed;
    while (true) {
      const size_t before = i;
      SkipSpace();
      if (s.substr(i, 2) == "?>") {
        i += 2;
        return EXmlCheck::kOk;
      }
      if (i == before) return EXmlCheck::kMalformed;  // attributes need blanks between them
      std::string_view name = Name();
      // Only these three attribute names pass; their order and any repeats are not checked.
      if (name != "version" && name != "encoding" && name != "standalone") return EXmlCheck::kMalformed;
      SkipSpace();
      if (At(i) != '=') return EXmlCheck::kMalformed;
      ++i;
      SkipSpace();
      // valueStart is the first byte after the opening quote. After QuotedValue, i is one past the
      // closing quote, so for encoding="UTF-8" the length is 5.
      const size_t valueStart = i + 1;
      // Declaration values are plain names: no references, and nothing the
      // XML library could read as the declaration's end.
      if (!QuotedValue(false)) return EXmlCheck::kMalformed;
      std::string_view value = s.substr(valueStart, i - 1 - valueStart);
      if (value.find('>') != std::string_view::npos) return EXmlCheck::kMalformed;
      // The encoding is compared ignoring ASCII case. The result is returned as soon as this
      // attribute is read, before the rest of the declaration is looked at.
      if (name == "encoding" && !EqualsNoCase(value, "UTF-8") && !EqualsNoCase(value, "UTF8"))
        return EXmlCheck::kOtherEncoding;
    }
  }

  // Run calls this only with i on '<' and a name start after it, so Name() here is never empty.
  // Attributes are checked for form only, not for repeated names.
  EXmlCheck StartTag() {
    ++i;
    std::string_view name = Name();
    int attributes = 0;
    while (true) {
      const size_t before = i;
      SkipSpace();
      if (At(i) == '>') {
        ++i;
        // The open stack holds at most kMaxPresetXmlDepth names, so opening a 33rd level returns
        // kTooDeep.
        if (depth() >= size_t(kMaxPresetXmlDepth)) return EXmlCheck::kTooDeep;
        open.push_back(name);
        return EXmlCheck::kOk;
      }
      // A self-closing element opens and closes at once, so it is never pushed.
      if (At(i) == '/' && At(i + 1) == '>') {
        i += 2;
        return EXmlCheck::kOk;
      }
      // Each attribute must be preceded by a blank. The count rises only then, and the 17th
      // attribute returns kMalformed.
      if (i == before || ++attributes > kMaxPresetXmlAttributes) return EXmlCheck::kMalformed;
      if (Name().empty()) return EXmlCheck::kMalformed;
      SkipSpace();
      if (At(i) != '=') return EXmlCheck::kMalformed;
      ++i;
      SkipSpace();
      if (!QuotedValue(true)) return EXmlCheck::kMalformed;
    }
  }

  // This is called only when depth() > 0, so open.back() exists. An empty or different name fails
  // the match, and blanks may come before '>'.
  bool EndTag() {
    i += 2;
    if (Name() != open.back()) return false;
    SkipSpace();
    if (At(i) != '>') return false;
    ++i;
    open.pop_back();
    return true;
  }

  std::string_view s;
  size_t i = 0;
  std::vector<std::string_view> open;  // names of the open elements
};

}  // namespace

// The checks run cheapest first. UTF-8 is validated before scanning, so the scanner can take any
// byte of 0x80 or above as a name character.
EXmlCheck CheckPresetXmlText(const char* text, size_t size) {
  if (!text || size == 0) return EXmlCheck::kEmpty;
  if (size > kMaxPresetXmlBytes) return EXmlCheck::kTooLarge;
  if (!ValidUtf8(reinterpret_cast<const unsigned char*>(text), size)) return EXmlCheck::kNotUtf8;
  return Scanner(std::string_view(text, size)).Run();
}

const char* XmlCheckText(EXmlCheck result) {
  switch (result) {
    case EXmlCheck::kOk: return "ok";
    case EXmlCheck::kEmpty: return "the document is empty";
    case EXmlCheck::kTooLarge: return "the document is too large";
    case EXmlCheck::kNotUtf8: return "the document is not UTF-8 text";
    case EXmlCheck::kOtherEncoding: return "the document uses another encoding than UTF-8";
    case EXmlCheck::kTooDeep: return "the document is nested too deeply";
    case EXmlCheck::kMalformed: return "the document is not well-formed";
  }
  // Reached only for a value outside the enumerators.
  return "unknown";
}

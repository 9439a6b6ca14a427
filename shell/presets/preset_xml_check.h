// A strict look at a preset document's text before the XML library parses it.
//
// Preset files and state chunks come from anywhere, and the XML library
// recurses once per nesting level without a limit, so a few hundred kilobytes
// of nested elements would overflow the stack of whichever thread reads them.
// CheckPresetXmlText accepts only a plain, well-formed subset of XML 1.0 in
// UTF-8 (what the plug-in itself writes, and what any editor produces when it
// keeps the document well-formed):
//   - at most kMaxPresetXmlBytes bytes, valid UTF-8 (an optional byte order
//     mark at the start), no NUL and no control characters but tab and line
//     breaks;
//   - an optional XML declaration at the very start whose encoding, when
//     given, is UTF-8;
//   - exactly one root element; elements with quoted attributes (at most
//     kMaxPresetXmlAttributes per element), matching end tags, text,
//     comments, CDATA sections, and character or entity references of the
//     usual form;
//   - no document type declarations and no processing instructions;
//   - elements nested at most kMaxPresetXmlDepth deep.
// Within that subset every parser agrees on the nesting, so the depth
// measured here is the depth the XML library will reach.
//
// Pure function of its input; any thread.
#pragma once

#include <cstddef>

inline constexpr size_t kMaxPresetXmlBytes = size_t(1) << 20;  // real documents are a few KiB
inline constexpr int kMaxPresetXmlDepth = 32;                  // real documents are 4 deep
inline constexpr int kMaxPresetXmlAttributes = 16;             // real elements have at most 2

enum class EXmlCheck {
  kOk,
  kEmpty,
  kTooLarge,
  kNotUtf8,        // invalid UTF-8, NUL or control characters
  kOtherEncoding,  // the declaration names an encoding other than UTF-8
  kTooDeep,
  kMalformed,      // outside the accepted subset
};

EXmlCheck CheckPresetXmlText(const char* text, size_t size);

// Short English description of a result, for messages.
const char* XmlCheckText(EXmlCheck result);

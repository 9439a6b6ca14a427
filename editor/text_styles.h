// The editor's ten text styles and its fonts. Styles are plain values built
// once per layout and copied into the controls that use them.
#pragma once

#include <array>

#include "igraphics_types.h"

struct EditorTextStyles {
  IText presetName;       // preset name in the preset bar
  IText value;            // value boxes
  IText readout;          // large readouts
  IText readoutSmall;     // small EBU readouts
  IText dialReadout;      // large DIAL readouts
  IText dialReadoutSmall; // small DIAL readouts
  IText unit;             // RMS and EBU unit labels
  IText dialUnit;         // DIAL unit labels
  IText channelLabel;     // the six channel labels
  IText peak;             // the six channel peak values
};

// Font identifiers and the resource files registered under them, in
// registration order. The identifiers name roles; the files keep the names
// of the free fonts that fill them.
struct EditorFont {
  const char* id;
  const char* file;
};
inline constexpr std::array<EditorFont, 4> kEditorFontTable = {{
    {"Roboto-Regular", "Roboto-Regular.ttf"},
    {"Verdana Normal", "DejaVuSansCondensed.ttf"},  // narrow: six peak texts side by side
    {"Verdana Bold", "DejaVuSans-Bold.ttf"},
    {"Repet Normal", "DejaVuSansCondensed-Bold.ttf"},
}};

// Builds the ten styles (colours through Quelmar5::ColorFromHex, alpha 255).
EditorTextStyles MakeEditorTextStyles();

// Highlight behind hovered controls.
inline constexpr IColor kHoverColor{16, 255, 255, 255};

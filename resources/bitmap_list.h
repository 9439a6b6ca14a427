// Every bitmap the editor loads, with its frame count (frames stacked
// vertically) and its frame size in points at scale 1. The generator draws
// exactly these; "name@2x.png" holds the same picture at twice the pixels.
#pragma once

#include <array>

struct BitmapSpec {
  const char* name;
  int frames;
  int frameW, frameH;  // points
};

inline constexpr std::array<BitmapSpec, 25> kEditorBitmaps = {{
    {"background0.png", 1, 616, 352},
    {"background1.png", 1, 616, 352},
    {"background2.png", 1, 616, 352},
    {"background3.png", 1, 616, 352},
    {"meterlabelpk.png", 1, 24, 240},
    {"meterlabeltp.png", 1, 24, 240},
    {"meter0.png", 1, 16, 216},
    {"meter1.png", 1, 16, 216},
    {"clip.png", 2, 16, 4},
    {"clip1.png", 2, 16, 4},
    {"pluginmenu.png", 2, 24, 24},
    {"button_previous.png", 2, 24, 24},
    {"button_next.png", 2, 24, 24},
    {"iconupdateavailable.png", 2, 12, 24},
    {"button_resize.png", 2, 16, 16},
    {"pluginmode.png", 3, 36, 20},
    {"offon.png", 2, 36, 20},
    {"reset.png", 2, 60, 18},
    {"match.png", 2, 44, 14},
    {"value.png", 1, 80, 20},
    {"rmschmode.png", 5, 48, 20},
    {"ebuchmode.png", 5, 48, 20},
    {"dialchmode.png", 5, 48, 20},
    {"rmsmode.png", 3, 48, 20},
    {"rmsfilter.png", 7, 76, 20},
}};

// Texts drawn on the list pictures, one per frame (the parameters' display
// texts in value order).
inline constexpr const char* kTypeTexts[] = {"RMS", "EBU", "DIAL"};
inline constexpr const char* kOffOnTexts[] = {"Off", "On"};
inline constexpr const char* kRMSChannelTexts[] = {"Stereo", "Left", "Right", "4 Ch.", "6 Ch."};
inline constexpr const char* kLoudnessChannelTexts[] = {"1.0", "2.0", "4.0", "4.1", "5.1"};
inline constexpr const char* kRMSModeTexts[] = {"SUM", "AES17", "AVG"};
inline constexpr const char* kRMSFilterTexts[] = {"---", "BS1770", "Leq(A)", "Leq(B)", "Leq(C)", "Leq(M)", "Leq(A)+3"};

// Fonts copied into the resource folder: (file name there, Debian file).
struct FontSpec {
  const char* fileName;
  const char* source;
};
inline constexpr std::array<FontSpec, 4> kEditorFonts = {{
    {"Roboto-Regular.ttf", "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Regular.ttf"},
    {"DejaVuSansCondensed.ttf", "/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed.ttf"},
    {"DejaVuSans-Bold.ttf", "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"},
    {"DejaVuSansCondensed-Bold.ttf", "/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed-Bold.ttf"},
}};

// Value types of the editor's graphics layer: colours, rectangles, text
// styles, blends and mouse modifiers. All coordinates are design points
// (the editor's size at scale 1) unless a name says "pixels".
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

struct IColor {
  int A = 255, R = 0, G = 0, B = 0;  // each 0..255
  constexpr IColor() = default;
  constexpr IColor(int a, int r, int g, int b) : A(a), R(r), G(g), B(b) {}
  bool operator==(const IColor&) const = default;
};

inline constexpr IColor COLOR_TRANSPARENT{0, 0, 0, 0};
inline constexpr IColor COLOR_BLACK{255, 0, 0, 0};
inline constexpr IColor COLOR_WHITE{255, 255, 255, 255};
inline constexpr IColor COLOR_GRAY{255, 128, 128, 128};

// Blend of a drawing operation: weight 0..1 scales the source alpha.
struct IBlend {
  float mWeight = 1.0f;
};

struct IRECT {
  float L = 0, T = 0, R = 0, B = 0;
  constexpr IRECT() = default;
  constexpr IRECT(float l, float t, float r, float b) : L(l), T(t), R(r), B(b) {}
  float W() const { return R - L; }
  float H() const { return B - T; }
  float MW() const { return 0.5f * (L + R); }
  float MH() const { return 0.5f * (T + B); }
  // A rectangle with all four sides 0 is "no rectangle" and contains nothing.
  bool Empty() const { return L == 0 && T == 0 && R == 0 && B == 0; }
  bool Contains(float x, float y) const { return !Empty() && x >= L && x < R && y >= T && y < B; }
  bool Intersects(const IRECT& o) const { return L < o.R && o.L < R && T < o.B && o.T < B; }
  IRECT Union(const IRECT& o) const {
    if (Empty() || W() <= 0 || H() <= 0) return o;
    if (o.Empty() || o.W() <= 0 || o.H() <= 0) return *this;
    return {std::min(L, o.L), std::min(T, o.T), std::max(R, o.R), std::max(B, o.B)};
  }
  IRECT Intersect(const IRECT& o) const {
    IRECT r{std::max(L, o.L), std::max(T, o.T), std::min(R, o.R), std::min(B, o.B)};
    if (r.R <= r.L || r.B <= r.T) return {};
    return r;
  }
  // A w x h rectangle with the same centre.
  IRECT GetCentredInside(float w, float h) const {
    const float l = MW() - 0.5f * w, t = MH() - 0.5f * h;
    return {l, t, l + w, t + h};
  }
  IRECT GetTranslated(float x, float y) const { return {L + x, T + y, R + x, B + y}; }
  IRECT GetScaled(float s) const { return {L * s, T * s, R * s, B * s}; }
  bool operator==(const IRECT&) const = default;
};

enum class EAlign { Near = 0, Center = 1, Far = 2 };
enum class EVAlign { Top = 0, Middle = 1, Bottom = 2 };

// A text style. mSize is the font's ascender-to-descender height in points.
struct IText {
  char mFont[64] = "Roboto-Regular";
  float mSize = 14.0f;
  IColor mFGColor = COLOR_BLACK;
  IColor mTextEntryBGColor = COLOR_WHITE;
  IColor mTextEntryFGColor = COLOR_BLACK;
  float mAngle = 0.0f;
  EAlign mAlign = EAlign::Center;
  EVAlign mVAlign = EVAlign::Middle;

  IText() = default;
  IText(float size, const IColor& color, const char* font = nullptr, EAlign align = EAlign::Center,
        EVAlign valign = EVAlign::Middle, float angle = 0.0f,
        const IColor& teBG = COLOR_WHITE, const IColor& teFG = COLOR_BLACK)
      : mSize(size), mFGColor(color), mTextEntryBGColor(teBG), mTextEntryFGColor(teFG),
        mAngle(angle), mAlign(align), mVAlign(valign) {
    if (font) std::snprintf(mFont, sizeof mFont, "%s", font);
  }
};

// The platform's default text style (pop-up menus, text entry, dialogs).
inline IText DefaultText() { return IText(14.0f, COLOR_BLACK, "Roboto-Regular"); }

struct IMouseMod {
  bool L = true, R = false, S = false, C = false, A = false;
  bool Super = false;  // the logo key; like Ctrl and Alt it makes a key a command, never text
};

// How a drag on the corner resizer changes the editor.
enum class EUIResizerMode { Scale = 0, Size = 1 };

inline constexpr int kNoParameter = -1;
inline constexpr int kNoValIdx = -1;
inline constexpr int kNoTag = -1;

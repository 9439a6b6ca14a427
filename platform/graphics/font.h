// TrueType fonts for the graphics layer. A font's size is its
// ascender-to-descender height, so text of size s occupies exactly s units
// from the top of its line box to the bottom. Fonts are immutable after
// loading but for a cache of rasterised glyphs that Draw fills; one Font may
// be shared by several editors on the main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "canvas.h"

// Decodes one UTF-8 code point at s[i] (i < n), advancing i. Malformed or
// truncated sequences yield U+FFFD and advance by one byte; never reads
// past n.
uint32_t NextCodepoint(const char* s, size_t n, size_t& i);

class Font {
 public:
  // Null when the file is missing or is not a TrueType font.
  static std::shared_ptr<Font> FromFile(const std::string& path);
  static std::shared_ptr<Font> FromData(std::vector<uint8_t> data);
  ~Font();

  // Ascent and descent (descent negative) as fractions of the size.
  double AscentRatio() const;
  double DescentRatio() const;
  // Advance width of text at the given size, in the size's units.
  double MeasureWidth(const char* text, double size) const;
  // Draws text with its baseline's left end at (x, baseline), in pixels;
  // sizePx is the size in pixels.
  void Draw(Canvas& canvas, const char* text, double x, double baseline, double sizePx, const IColor& c,
            float weight) const;

 private:
  Font() = default;
  struct Impl;
  std::unique_ptr<Impl> mImpl;
};

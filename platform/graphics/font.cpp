/*
 * Loads TrueType fonts through stb_truetype, measures UTF-8 text and rasterises it onto a canvas.
 * MeasureWidth and Draw both walk the text with NextCodepoint and advance a pen by scaled advance
 * widths plus kerning between neighbouring code points. Impl owns the font bytes, the parsed info
 * that points into them and the vertical metrics; Draw also fills its glyph cache, the only state
 * that changes after loading.
 */
#include "font.h"

#include <cmath>
#include <map>
#include <tuple>
#include <cstring>
#include <fstream>
#include <iterator>

#include "stb/stb_truetype.h"

// Rejects overlong forms, values past U+10FFFF and surrogates; e.g. C0 80 decodes to 0, below
// kMin[2] = 0x80, so it yields U+FFFD and consumes one byte, letting the next byte start afresh.
uint32_t NextCodepoint(const char* s, size_t n, size_t& i) {
  const auto b0 = static_cast<uint8_t>(s[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  int len = 0;
  uint32_t cp = 0;
  if ((b0 & 0xE0) == 0xC0) len = 2, cp = b0 & 0x1F;
  else if ((b0 & 0xF0) == 0xE0) len = 3, cp = b0 & 0x0F;
  else if ((b0 & 0xF8) == 0xF0) len = 4, cp = b0 & 0x07;
  if (len == 0 || i + len > n) {
    ++i;
    return 0xFFFD;
  }
  for (int k = 1; k < len; ++k) {
    const auto b = static_cast<uint8_t>(s[i + k]);
    if ((b & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  static constexpr uint32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return 0xFFFD;
  }
  i += len;
  return cp;
}

struct Font::Impl {
  // Kept here because info points into these bytes, so they must live as long as the Impl.
  std::vector<uint8_t> data;
  stbtt_fontinfo info{};
  int ascent = 0, descent = 0, lineGap = 0;
  // Rasterised glyphs by code point, scale and sub-pixel position: a text
  // redrawn where it was (a readout whose digits change) rasterises
  // nothing. Bounded; emptied when full.
  struct Glyph {
    int x0 = 0, y0 = 0, w = 0, h = 0;
    std::vector<uint8_t> mask;
  };
  struct Key {
    uint32_t cp;
    float scale, shiftX, shiftY;
    bool operator<(const Key& o) const {
      return std::tie(cp, scale, shiftX, shiftY) < std::tie(o.cp, o.scale, o.shiftX, o.shiftY);
    }
  };
  static constexpr size_t kMaxGlyphs = 8192;
  std::map<Key, Glyph> glyphs;
};

Font::~Font() = default;

std::shared_ptr<Font> Font::FromData(std::vector<uint8_t> data) {
  if (data.size() < 12) return nullptr;
  auto impl = std::make_unique<Impl>();
  // The bytes move into the Impl before InitFont so the pointers it stores stay valid.
  impl->data = std::move(data);
  const int offset = stbtt_GetFontOffsetForIndex(impl->data.data(), 0);
  if (offset < 0 || !stbtt_InitFont(&impl->info, impl->data.data(), offset)) return nullptr;
  stbtt_GetFontVMetrics(&impl->info, &impl->ascent, &impl->descent, &impl->lineGap);
  // Rejecting a zero or inverted span keeps AscentRatio and DescentRatio from dividing by zero.
  if (impl->ascent - impl->descent <= 0) return nullptr;
  std::shared_ptr<Font> font(new Font());
  font->mImpl = std::move(impl);
  return font;
}

std::shared_ptr<Font> Font::FromFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return nullptr;
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() > (size_t(64) << 20)) return nullptr;
  return FromData(std::move(bytes));
}

// Example: ascent 1600 and descent -400 give 0.8 and -0.2.
double Font::AscentRatio() const { return double(mImpl->ascent) / (mImpl->ascent - mImpl->descent); }
double Font::DescentRatio() const { return double(mImpl->descent) / (mImpl->ascent - mImpl->descent); }

double Font::MeasureWidth(const char* text, double size) const {
  if (!text) return 0.0;
  const float scale = stbtt_ScaleForPixelHeight(&mImpl->info, float(size));
  const size_t n = std::strlen(text);
  double w = 0.0;
  uint32_t prev = 0;
  for (size_t i = 0; i < n;) {
    const uint32_t cp = NextCodepoint(text, n, i);
    int adv = 0, lsb = 0;
    stbtt_GetCodepointHMetrics(&mImpl->info, int(cp), &adv, &lsb);
    // prev starts at zero, so the first code point gets no kerning.
    if (prev) w += scale * stbtt_GetCodepointKernAdvance(&mImpl->info, int(prev), int(cp));
    w += scale * adv;
    prev = cp;
  }
  return w;
}

void Font::Draw(Canvas& canvas, const char* text, double x, double baseline, double sizePx, const IColor& c,
                float weight) const {
  if (!text || !(sizePx > 0.0) || sizePx > 4096.0 || !std::isfinite(x) || !std::isfinite(baseline)) return;
  const float scale = stbtt_ScaleForPixelHeight(&mImpl->info, float(sizePx));
  const size_t n = std::strlen(text);
  double pen = x;
  uint32_t prev = 0;
  // Baseline and pen split into a whole pixel and a fraction, e.g. baseline 10.3 gives row 10 and
  // shiftY 0.3; the fraction is rasterised into the glyph for sub-pixel placement.
  const int by = int(std::floor(baseline));
  const float shiftY = float(baseline - by);
  for (size_t i = 0; i < n;) {
    const uint32_t cp = NextCodepoint(text, n, i);
    if (prev) pen += scale * stbtt_GetCodepointKernAdvance(&mImpl->info, int(prev), int(cp));
    int adv = 0, lsb = 0;
    stbtt_GetCodepointHMetrics(&mImpl->info, int(cp), &adv, &lsb);
    const int bx = int(std::floor(pen));
    const float shiftX = float(pen - bx);
    // The key holds exact float fractions, so only text at the same size and fractional positions
    // hits the cache.
    const Impl::Key key{cp, scale, shiftX, shiftY};
    auto it = mImpl->glyphs.find(key);
    if (it == mImpl->glyphs.end()) {
      // Reaching the limit clears the whole map before the new glyph is inserted.
      if (mImpl->glyphs.size() >= Impl::kMaxGlyphs) mImpl->glyphs.clear();
      Impl::Glyph glyph;
      int x1 = 0, y1 = 0;
      stbtt_GetCodepointBitmapBoxSubpixel(&mImpl->info, int(cp), scale, scale, shiftX, shiftY, &glyph.x0, &glyph.y0,
                                          &x1, &y1);
      glyph.w = x1 - glyph.x0, glyph.h = y1 - glyph.y0;
      // Empty boxes such as a space are still cached, with no mask, so later draws skip the box
      // query.
      if (glyph.w > 0 && glyph.h > 0 && glyph.w < 8192 && glyph.h < 8192) {
        glyph.mask.assign(size_t(glyph.w) * glyph.h, 0);
        stbtt_MakeCodepointBitmapSubpixel(&mImpl->info, glyph.mask.data(), glyph.w, glyph.h, glyph.w, scale, scale,
                                          shiftX, shiftY, int(cp));
      }
      it = mImpl->glyphs.emplace(key, std::move(glyph)).first;
    }
    const Impl::Glyph& glyph = it->second;
    if (!glyph.mask.empty())
      canvas.DrawMask(glyph.mask.data(), glyph.w, glyph.h, glyph.w, bx + glyph.x0, by + glyph.y0, c, weight);
    pen += scale * adv;
    prev = cp;
  }
}

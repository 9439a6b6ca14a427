/*
 * Decodes images into straight-alpha RGBA bitmaps and draws into a Canvas's 8-bit RGBA buffer.
 * Resize sizes the buffer and resets mClip to the whole canvas, so it must come before any
 * drawing. SetClip narrows mClip, and each drawing call first intersects its rounded rectangle
 * with mClip, so pixel loops stay inside the buffer. Every partial-alpha write goes through
 * BlendPx. CompareImages measures the byte-wise difference between two buffers.
 */
#include "canvas.h"

#include <fstream>
#include <iterator>

#include "stb/stb_image.h"
#include "stb/stb_image_write.h"

std::shared_ptr<BitmapData> DecodeImage(const uint8_t* data, size_t size, int scale) {
  // The 2^30-byte cap also keeps the size within the int that the decoder takes.
  if (!data || size == 0 || size > size_t(1) << 30) return nullptr;
  int w = 0, h = 0, n = 0;
  // Asking for 4 channels makes the decoder return RGBA whatever the file holds, so the copy below
  // is always w*h*4 bytes.
  stbi_uc* px = stbi_load_from_memory(data, static_cast<int>(size), &w, &h, &n, 4);
  if (!px) return nullptr;
  auto bmp = std::make_shared<BitmapData>();
  bmp->w = w;
  bmp->h = h;
  // A scale below 1 is stored as 1.
  bmp->scale = scale < 1 ? 1 : scale;
  // The pixels are copied into the vector, and the decoder's buffer is freed right after.
  bmp->rgba.assign(px, px + size_t(w) * size_t(h) * 4);
  stbi_image_free(px);
  return bmp;
}

std::shared_ptr<BitmapData> LoadImageFile(const std::string& path, int scale) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return nullptr;
  // An unreadable or empty file gives an empty vector, which DecodeImage rejects because its size
  // is zero.
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return DecodeImage(bytes.data(), bytes.size(), scale);
}

void Canvas::Resize(int w, int h) {
  mW = std::max(0, w);
  mH = std::max(0, h);
  // Beyond any screen: refuse rather than allocate gigabytes.
  if (int64_t(mW) * mH > kMaxPixels) mW = mH = 0;
  // New pixels are all zero, which is transparent black.
  mPx.assign(size_t(mW) * size_t(mH) * 4, 0);
  // The old clip could lie outside the new size, so it is reset to the whole canvas.
  ResetClip();
}

uint32_t Canvas::At(int x, int y) const {
  if (x < 0 || y < 0 || x >= mW || y >= mH) return 0;
  const uint8_t* p = &mPx[(size_t(y) * mW + x) * 4];
  // Bytes are stored R, G, B, A; here they are repacked with alpha in the top byte.
  return (uint32_t(p[3]) << 24) | (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
}

// Drawing with a non-finite coordinate draws nothing.
static bool Finite(const IRECT& r) {
  return std::isfinite(r.L) && std::isfinite(r.T) && std::isfinite(r.R) && std::isfinite(r.B);
}

void Canvas::SetClip(const IRECT& px) {
  if (!Finite(px)) {
    mClip = IRECT();
    return;
  }
  IRECT whole(0, 0, float(mW), float(mH));
  // Floor and ceil widen the rectangle to every pixel it touches. For example, 1.2..3.4 becomes
  // 1..4, which is then cut to the canvas.
  IRECT r(std::floor(px.L), std::floor(px.T), std::ceil(px.R), std::ceil(px.B));
  mClip = r.Intersect(whole);
}

void Canvas::Clear(const IColor& c) {
  // Ignores the clip and writes the colour, alpha included, with no blending.
  for (size_t i = 0; i < mPx.size(); i += 4) {
    mPx[i] = uint8_t(c.R);
    mPx[i + 1] = uint8_t(c.G);
    mPx[i + 2] = uint8_t(c.B);
    mPx[i + 3] = uint8_t(c.A);
  }
}

// Source-over with straight alpha onto the pixel at p; a is 0..255 after
// the blend weight. Integer only; an opaque destination (the usual case: a
// frame starts from an opaque fill) takes the short form, which gives the
// same result as the general one.
static inline void BlendPx(uint8_t* p, int r, int g, int b, int a) {
  if (a <= 0) return;
  if (a >= 255) {
    p[0] = uint8_t(r), p[1] = uint8_t(g), p[2] = uint8_t(b), p[3] = 255;
    return;
  }
  const int da = p[3];
  // Over an opaque pixel: out = (s*a + d*(255-a) + 127) / 255, rounded to nearest. For example,
  // r=255, a=128, d=0 gives (32640+127)/255 = 128.
  if (da == 255) {
    const int ia = 255 - a;
    p[0] = uint8_t((r * a + p[0] * ia + 127) / 255);
    p[1] = uint8_t((g * a + p[1] * ia + 127) / 255);
    p[2] = uint8_t((b * a + p[2] * ia + 127) / 255);
    return;
  }
  // Alpha of source-over, e.g. a=128 over da=128 gives 128 + 128*127/255 = 191.
  const int outA = a + da * (255 - a) / 255;
  if (outA <= 0) return;
  // Source colour is weighted by a, destination colour by its share da*(255-a)/255, and the sum is
  // divided by outA with rounding.
  auto mix = [&](int s, int d) { return (s * a + d * da * (255 - a) / 255 + outA / 2) / outA; };
  p[0] = uint8_t(std::clamp(mix(r, p[0]), 0, 255));
  p[1] = uint8_t(std::clamp(mix(g, p[1]), 0, 255));
  p[2] = uint8_t(std::clamp(mix(b, p[2]), 0, 255));
  p[3] = uint8_t(outA);
}

// No bounds check; the callers pass only pixels inside mClip.
void Canvas::Blend(int x, int y, int r, int g, int b, int a) { BlendPx(&mPx[(size_t(y) * mW + x) * 4], r, g, b, a); }

static int Weighted(int a, float weight) {
  // A NaN or non-positive weight gives 0, and a weight above 1 counts as 1. For example, alpha 200
  // at weight 0.5 gives 100.
  if (!(weight > 0.0f)) return 0;
  return std::clamp(int(std::lround(a * std::min(weight, 1.0f))), 0, 255);
}

void Canvas::FillRect(const IRECT& px, const IColor& c, float weight) {
  if (!Finite(px)) return;
  // Edges are rounded to the nearest pixel, e.g. 1.4..3.6 becomes 1..4.
  const IRECT r = IRECT(std::round(px.L), std::round(px.T), std::round(px.R), std::round(px.B)).Intersect(mClip);
  const int a = Weighted(c.A, weight);
  if (a <= 0 || r.W() <= 0 || r.H() <= 0) return;
  for (int y = int(r.T); y < int(r.B); ++y) {
    uint8_t* p = &mPx[(size_t(y) * mW + size_t(r.L)) * 4];
    uint8_t* const end = p + size_t(r.W()) * 4;
    // Full alpha skips blending and writes the pixels directly.
    if (a >= 255) {
      for (; p < end; p += 4) p[0] = uint8_t(c.R), p[1] = uint8_t(c.G), p[2] = uint8_t(c.B), p[3] = 255;
    } else {
      for (; p < end; p += 4) BlendPx(p, c.R, c.G, c.B, a);
    }
  }
}

void Canvas::FillRoundRect(const IRECT& px, float radius, const IColor& c, float weight) {
  if (!Finite(px) || !std::isfinite(radius)) return;
  const IRECT r = IRECT(std::round(px.L), std::round(px.T), std::round(px.R), std::round(px.B));
  const IRECT clip = r.Intersect(mClip);
  // The radius is limited to half the shorter side so that corners never overlap. It uses the
  // unclipped rectangle, so clipping does not change the shape.
  const float rad = std::clamp(radius, 0.0f, 0.5f * std::min(r.W(), r.H()));
  const int a = Weighted(c.A, weight);
  for (int y = int(clip.T); y < int(clip.B); ++y) {
    for (int x = int(clip.L); x < int(clip.R); ++x) {
      const float cx = x + 0.5f, cy = y + 0.5f;
      // qx and qy are how far the pixel centre lies beyond the rectangle inset by rad; both are
      // zero away from the corners.
      const float qx = std::max({r.L + rad - cx, cx - (r.R - rad), 0.0f});
      const float qy = std::max({r.T + rad - cy, cy - (r.B - rad), 0.0f});
      float cover = 1.0f;
      // Coverage fades over one pixel at the arc: at rad=4 a centre exactly 4 from the corner
      // centre gets 0.5.
      if (qx > 0 || qy > 0) cover = std::clamp(rad - std::sqrt(qx * qx + qy * qy) + 0.5f, 0.0f, 1.0f);
      Blend(x, y, c.R, c.G, c.B, int(a * cover + 0.5f));
    }
  }
}

void Canvas::DrawRectOutline(const IRECT& r, const IColor& c, float t, float weight) {
  // The top and bottom bands span the full width, and the sides fill only between them, so no
  // corner pixel is blended twice.
  FillRect({r.L, r.T, r.R, r.T + t}, c, weight);
  FillRect({r.L, r.B - t, r.R, r.B}, c, weight);
  FillRect({r.L, r.T + t, r.L + t, r.B - t}, c, weight);
  FillRect({r.R - t, r.T + t, r.R, r.B - t}, c, weight);
}

void Canvas::Blit(const BitmapData& src, float sx, float sy, float sw, float sh, const IRECT& dst,
                  float weight) {
  if (!Finite(dst) || !std::isfinite(sx) || !std::isfinite(sy)) return;
  if (src.w <= 0 || src.h <= 0 || !(sw > 0) || !(sh > 0) || dst.W() <= 0 || dst.H() <= 0) return;
  const float wgt = std::clamp(weight, 0.0f, 1.0f);
  if (wgt <= 0.0f) return;
  const IRECT d(std::round(dst.L), std::round(dst.T), std::round(dst.R), std::round(dst.B));
  const IRECT clip = d.Intersect(mClip);
  // Exact when the sizes match within 1e-3 and the source origin is on whole pixels.
  const bool exact = std::fabs(d.W() - sw) < 1e-3f && std::fabs(d.H() - sh) < 1e-3f &&
                     sx == std::floor(sx) && sy == std::floor(sy);
  auto px = [&](int x, int y) -> const uint8_t* {
    x = std::clamp(x, 0, src.w - 1);
    y = std::clamp(y, 0, src.h - 1);
    return &src.rgba[(size_t(y) * src.w + x) * 4];
  };
  // Sampling stays inside the source rectangle so neighbouring frames never bleed in.
  const int minX = std::clamp(int(std::floor(sx)), 0, src.w - 1), minY = std::clamp(int(std::floor(sy)), 0, src.h - 1);
  // ceil(sx+sw)-1 is the last source pixel touched, e.g. sx=2, sw=3 gives 4.
  const int maxX = std::clamp(int(std::ceil(sx + sw)) - 1, 0, src.w - 1);
  const int maxY = std::clamp(int(std::ceil(sy + sh)) - 1, 0, src.h - 1);
  if (exact) {
    // Whole pixels one to one: row by row, the weight as an integer factor.
    const int w256 = int(wgt * 256.0f + 0.5f);
    const int x0 = int(clip.L), x1 = int(clip.R);
    // Offsets that map a destination pixel to its source pixel.
    const int ox = int(sx) - int(d.L), oy = int(sy) - int(d.T);
    for (int y = int(clip.T); y < int(clip.B); ++y) {
      const int syy = std::clamp(y + oy, 0, src.h - 1);
      uint8_t* p = &mPx[(size_t(y) * mW + size_t(x0)) * 4];
      for (int x = x0; x < x1; ++x, p += 4) {
        const int sxx = x + ox;
        const uint8_t* s = &src.rgba[(size_t(syy) * src.w + size_t(std::clamp(sxx, 0, src.w - 1))) * 4];
        const int a = w256 >= 256 ? s[3] : int(s[3] * wgt + 0.5f);
        BlendPx(p, s[0], s[1], s[2], a);
      }
    }
    return;
  }
  for (int y = int(clip.T); y < int(clip.B); ++y) {
    for (int x = int(clip.L); x < int(clip.R); ++x) {
      // Maps the destination pixel centre into source space, minus half a pixel so that whole
      // values land on source centres. For example, d.W=10, sw=20, sx=0 maps the first pixel to
      // 0.5, midway between source pixels 0 and 1.
      const float fx = sx + (x + 0.5f - d.L) * sw / d.W() - 0.5f;
      const float fy = sy + (y + 0.5f - d.T) * sh / d.H() - 0.5f;
      const int x0 = int(std::floor(fx)), y0 = int(std::floor(fy));
      const float tx = fx - x0, ty = fy - y0;
      const int xa = std::clamp(x0, minX, maxX), xb = std::clamp(x0 + 1, minX, maxX);
      const int ya = std::clamp(y0, minY, maxY), yb = std::clamp(y0 + 1, minY, maxY);
      const uint8_t* p00 = px(xa, ya);
      const uint8_t* p10 = px(xb, ya);
      const uint8_t* p01 = px(xa, yb);
      const uint8_t* p11 = px(xb, yb);
      float out[4] = {};
      // Each corner's bilinear weight is scaled by its alpha, so transparent texels add no colour.
      // Their sum wa is the result's alpha (0..255).
      const float w00 = (1 - tx) * (1 - ty) * p00[3], w10 = tx * (1 - ty) * p10[3];
      const float w01 = (1 - tx) * ty * p01[3], w11 = tx * ty * p11[3];
      const float wa = w00 + w10 + w01 + w11;
      // All four samples are transparent, so there is nothing to draw.
      if (wa <= 0.0f) continue;
      for (int k = 0; k < 3; ++k) out[k] = (p00[k] * w00 + p10[k] * w10 + p01[k] * w01 + p11[k] * w11) / wa;
      Blend(x, y, int(out[0] + 0.5f), int(out[1] + 0.5f), int(out[2] + 0.5f), int(wa * wgt + 0.5f));
    }
  }
}

void Canvas::DrawMask(const uint8_t* mask, int w, int h, int stride, int x0, int y0, const IColor& c,
                      float weight) {
  const int a = Weighted(c.A, weight);
  if (a <= 0) return;
  // The mask columns and rows are limited to those inside mClip; xb and yb are one past the last.
  const int xa = std::max(0, int(mClip.L) - x0), xb = std::min(w, int(mClip.R) - x0);
  const int ya = std::max(0, int(mClip.T) - y0), yb = std::min(h, int(mClip.B) - y0);
  for (int y = ya; y < yb; ++y) {
    const uint8_t* m = mask + size_t(y) * stride;
    uint8_t* p = &mPx[(size_t(y0 + y) * mW + size_t(x0 + xa)) * 4];
    for (int x = xa; x < xb; ++x, p += 4)
      if (const int cover = m[x]) BlendPx(p, c.R, c.G, c.B, (a * cover + 127) / 255);
  }
}

bool Canvas::WritePNG(const std::string& path) const {
  // An empty canvas is refused; the row stride is mW*4 bytes.
  if (mW <= 0 || mH <= 0) return false;
  return stbi_write_png(path.c_str(), mW, mH, 4, mPx.data(), mW * 4) != 0;
}

ImageDiff CompareImages(const uint8_t* a, int aw, int ah, const uint8_t* b, int bw, int bh) {
  ImageDiff d;
  // A size mismatch, a null pointer, or an empty image keeps the 255/255 defaults.
  if (!a || !b || aw != bw || ah != bh || aw <= 0 || ah <= 0) return d;
  const size_t n = size_t(aw) * size_t(ah) * 4;
  double sum = 0;
  int mx = 0;
  for (size_t i = 0; i < n; ++i) {
    const int diff = std::abs(int(a[i]) - int(b[i]));
    sum += diff;
    mx = std::max(mx, diff);
  }
  // The mean covers every byte, alpha included.
  d.mean = sum / double(n);
  d.max = mx;
  return d;
}

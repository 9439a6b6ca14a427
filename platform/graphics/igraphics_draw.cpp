// The graphics context's drawing services and frames: only dirty regions
// are redrawn, each on its own.
#include "igraphics.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <utility>

#include "igraphics_internal.h"
#include "iparam.h"
#include "plugin_base.h"
#include "text_field.h"

using namespace igraphics_detail;

// --- drawing ---

static float Weight(const IBlend* blend) { return blend ? blend->mWeight : 1.0f; }

void IGraphics::DrawBitmap(const IBitmap& bitmap, const IRECT& dest, int frame, const IBlend* blend) {
  const BitmapData* d = bitmap.GetData();
  if (!d || d->w <= 0 || d->h <= 0) return;
  const int n = bitmap.N();
  const int k = std::clamp(frame, 1, n) - 1;
  float sx = 0, sy = 0, sw = float(d->w), sh = float(d->h);
  if (bitmap.GetFramesAreHorizontal()) sw = float(d->w / n), sx = sw * k;
  else sh = float(d->h / n), sy = sh * k;
  const IRECT px = dest.GetScaled(mDrawScale);
  const int dw = int(std::round(px.R) - std::round(px.L)), dh = int(std::round(px.B) - std::round(px.T));
  if (const BitmapData* s = ScaledPart(*d, sx, sy, sw, sh, dw, dh)) {
    mCanvas.Blit(*s, 0, 0, float(dw), float(dh), px, Weight(blend));
    return;
  }
  mCanvas.Blit(*d, sx, sy, sw, sh, px, Weight(blend));
}

const BitmapData* IGraphics::ScaledPart(const BitmapData& d, float sx, float sy, float sw, float sh, int dw, int dh) {
  if (dw <= 0 || dh <= 0 || (std::fabs(sw - float(dw)) < 1e-3f && std::fabs(sh - float(dh)) < 1e-3f)) return nullptr;
  if (int64_t(dw) * dh > int64_t(1) << 22) return nullptr;  // beyond any control: sample directly
  const ScaledKey key{&d, sx, sy, sw, sh, dw, dh};
  auto it = mScaledCache.find(key);
  if (it == mScaledCache.end()) {
    if (mScaledCache.size() >= 512) mScaledCache.clear();
    // Sampled once into a transparent picture of the target size; drawing
    // it then copies pixels one to one.
    Canvas c(dw, dh);
    c.Blit(d, sx, sy, sw, sh, IRECT(0, 0, float(dw), float(dh)));
    auto data = std::make_shared<BitmapData>();
    data->w = dw, data->h = dh, data->scale = 1;
    data->rgba.assign(c.Pixels(), c.Pixels() + size_t(dw) * size_t(dh) * 4);
    it = mScaledCache.emplace(key, std::move(data)).first;
  }
  return it->second.get();
}

void IGraphics::DrawBitmap(const IBitmap& bitmap, const IRECT& dest, float srcX, float srcY, const IBlend* blend) {
  const BitmapData* d = bitmap.GetData();
  if (!d || d->w <= 0 || d->h <= 0 || !(dest.W() > 0) || !(dest.H() > 0)) return;
  if (!std::isfinite(srcX) || !std::isfinite(srcY)) return;
  // In canvas pixels: where the whole bitmap would lie (its origin rounded
  // as a whole-bitmap draw rounds it), and the part cut at whole pixels.
  // The source offset follows from the cut, so the cut and the source move
  // together and the part is the whole bitmap's own pixels.
  const float s = mDrawScale, k = float(d->scale) / s;  // source pixels per canvas pixel
  const float ox = std::round((dest.L - std::max(srcX, 0.0f)) * s);
  const float oy = std::round((dest.T - std::max(srcY, 0.0f)) * s);
  const float l = std::max(std::round(dest.L * s), ox), t = std::max(std::round(dest.T * s), oy);
  const float r = std::min(std::round(dest.R * s), std::round(ox + d->w / k));
  const float b = std::min(std::round(dest.B * s), std::round(oy + d->h / k));
  if (r <= l || b <= t) return;
  if (std::fabs(k - 1.0f) > 1e-3f) {
    // The whole picture sampled once at the draw scale; the part is copied
    // out of that pixel for pixel.
    const int w = int(std::round(d->w / k)), h = int(std::round(d->h / k));
    if (const BitmapData* sc = ScaledPart(*d, 0, 0, float(d->w), float(d->h), w, h)) {
      mCanvas.Blit(*sc, l - ox, t - oy, r - l, b - t, IRECT(l, t, r, b), Weight(blend));
      return;
    }
  }
  mCanvas.Blit(*d, (l - ox) * k, (t - oy) * k, (r - l) * k, (b - t) * k, IRECT(l, t, r, b), Weight(blend));
}

void IGraphics::FillRect(const IColor& color, const IRECT& r, const IBlend* blend) {
  mCanvas.FillRect(r.GetScaled(mDrawScale), color, Weight(blend));
}

void IGraphics::FillRoundRect(const IColor& color, const IRECT& r, float cr, const IBlend* blend) {
  mCanvas.FillRoundRect(r.GetScaled(mDrawScale), cr * mDrawScale, color, Weight(blend));
}

void IGraphics::DrawRect(const IColor& color, const IRECT& r, const IBlend* blend, float thickness) {
  mCanvas.DrawRectOutline(r.GetScaled(mDrawScale), color, std::max(1.0f, thickness * mDrawScale), Weight(blend));
}

float IGraphics::MeasureText(const IText& text, const char* str, IRECT& bounds) const {
  const Font* font = FindFont(text.mFont);
  const float w = font && str ? float(font->MeasureWidth(str, text.mSize)) : 0.0f;
  float x = bounds.L;
  if (text.mAlign == EAlign::Center) x = bounds.MW() - 0.5f * w;
  else if (text.mAlign == EAlign::Far) x = bounds.R - w;
  float t = bounds.T;
  if (text.mVAlign == EVAlign::Middle) t = bounds.MH() - 0.5f * text.mSize;
  else if (text.mVAlign == EVAlign::Bottom) t = bounds.B - text.mSize;
  bounds = IRECT(x, t, x + w, t + text.mSize);
  return w;
}

float IGraphics::GetTextAscent(const IText& text) const {
  const Font* font = FindFont(text.mFont);
  return font ? float(font->AscentRatio()) * text.mSize : 0.0f;
}

void IGraphics::DrawText(const IText& text, const char* str, const IRECT& bounds, const IBlend* blend) {
  const Font* font = FindFont(text.mFont);
  if (!font || !str || !*str || !(text.mSize > 0.0f)) return;
  IRECT box = bounds;
  MeasureText(text, str, box);
  const double baseline = (box.T + font->AscentRatio() * text.mSize) * mDrawScale;
  font->Draw(mCanvas, str, box.L * mDrawScale, baseline, text.mSize * mDrawScale, text.mFGColor, Weight(blend));
}

// --- frames ---

bool IGraphics::IsDirty(IRECT& rect) const {
  if (mFullRedraw) {
    rect = GetBounds();
    return true;
  }
  IRECT r = mExtraDirty;
  for (const auto& c : mControls)
    if (c->IsDirty()) r = r.Union(c->GetDrawnRECT());
  if (mCornerResizer && mCornerResizer->IsDirty()) r = r.Union(mCornerResizer->GetRECT());
  r = r.Intersect(GetBounds());
  rect = r;
  return r.W() > 0 && r.H() > 0;
}

// r (points) in canvas pixels, rounded as FillRect rounds, so an overlay's
// background fills exactly the pixels its content may use.
static IRECT PixelRect(const IRECT& r, float scale) {
  const IRECT s = r.GetScaled(scale);
  return IRECT(std::round(s.L), std::round(s.T), std::round(s.R), std::round(s.B));
}

void IGraphics::ClipTo(const IRECT& r) { mCanvas.SetClip(PixelRect(r, mDrawScale).Intersect(mRegionPx)); }

bool IGraphics::InRegion(const IRECT& r) const { return PixelRect(r, mDrawScale).Intersects(mRegionPx); }

bool IGraphics::Draw() {
  // Each dirty region is redrawn on its own (overlapping ones merged), so a
  // few small changes far apart cost only their own pixels. Every region
  // is drawn whole: the controls, then every open overlay over them.
  mDrawnRects.clear();
  CollectDirtyRects(mDrawnRects);
  for (IRECT& px : mDrawnRects) {
    const IRECT region = px.GetScaled(1.0f / mDrawScale);  // points, whole pixels around
    mRegionPx = px;
    ClipToRegion();
    mCanvas.FillRect(px, COLOR_BLACK);
    for (auto& c : mControls)
      if (!c->IsHidden() && c->GetRECT().W() > 0 && c->GetRECT().H() > 0 && c->GetDrawnRECT().Intersects(region))
        c->Draw(*this);
    if (mCornerResizer && !mCornerResizer->IsHidden() && mCornerResizer->GetRECT().Intersects(region))
      mCornerResizer->Draw(*this);
    DrawMenus();
    DrawTextEntry();
    DrawMessageBox();
    DrawTooltip();
  }
  for (auto& c : mControls) c->SetClean();
  if (mCornerResizer) mCornerResizer->SetClean();
  mCanvas.ResetClip();
  mExtraDirty = IRECT();
  mFullRedraw = false;
  return !mDrawnRects.empty();
}

void IGraphics::CollectDirtyRects(std::vector<IRECT>& out) const {
  const IRECT bounds = GetBounds();
  const IRECT canvas(0, 0, float(mCanvas.W()), float(mCanvas.H()));
  // In whole pixels, so neighbouring regions share no partly drawn pixel.
  auto add = [&](const IRECT& r) {
    const IRECT b = r.Intersect(bounds);
    if (!(b.W() > 0 && b.H() > 0)) return;
    const IRECT s = b.GetScaled(mDrawScale);
    const IRECT px = IRECT(std::floor(s.L), std::floor(s.T), std::ceil(s.R), std::ceil(s.B)).Intersect(canvas);
    if (px.W() > 0 && px.H() > 0) out.push_back(px);
  };
  if (mFullRedraw) {
    add(bounds);
    return;
  }
  add(mExtraDirty);
  for (const auto& c : mControls)
    if (c->IsDirty()) add(c->GetDrawnRECT());
  if (mCornerResizer && mCornerResizer->IsDirty()) add(mCornerResizer->GetRECT());
  // Merge overlapping or touching regions until none overlap; past a
  // handful, one region is cheaper than many passes over the controls.
  for (bool merged = true; merged;) {
    merged = false;
    for (size_t i = 0; i < out.size() && !merged; ++i)
      for (size_t j = i + 1; j < out.size(); ++j) {
        const IRECT& a = out[i];
        const IRECT& b = out[j];
        if (a.L <= b.R && b.L <= a.R && a.T <= b.B && b.T <= a.B) {
          out[i] = a.Union(b);
          out.erase(out.begin() + long(j));
          merged = true;
          break;
        }
      }
  }
  if (out.size() > kMaxDirtyRects) {
    IRECT all = out[0];
    for (const IRECT& r : out) all = all.Union(r);
    out.assign(1, all);
  }
}

bool IGraphics::SaveSnapshot(const std::string& path) {
  SetAllControlsDirty();
  Draw();
  return mCanvas.WritePNG(path);
}

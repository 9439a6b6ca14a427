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

#include "iparam.h"
#include "plugin_base.h"
#include "text_field.h"

extern char** environ;

namespace {
constexpr float kMenuItemH = 20.0f;
constexpr float kMenuSepH = 7.0f;
constexpr float kMenuPadX = 8.0f;
constexpr float kMenuCheckW = 16.0f;
constexpr float kMenuArrowW = 14.0f;
constexpr double kTooltipDelayMs = 500.0;
const IColor kPanelBG(245, 40, 42, 46);
const IColor kPanelFrame(255, 110, 112, 118);
const IColor kPanelText(255, 230, 230, 226);
const IColor kPanelDisabled(255, 120, 120, 120);
const IColor kPanelHover(255, 70, 110, 160);

// Starts a program found on PATH with an argument vector (no shell); the
// child's stdout goes to outFd when given. Returns the pid or -1.
pid_t Spawn(const std::vector<std::string>& args, int outFd = -1) {
  if (args.empty()) return -1;
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  if (outFd >= 0) posix_spawn_file_actions_adddup2(&fa, outFd, STDOUT_FILENO);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  return rc == 0 ? pid : -1;
}

bool OnPath(const char* program) {
  const char* path = std::getenv("PATH");
  if (!path) return false;
  std::string p = path;
  size_t start = 0;
  while (start <= p.size()) {
    const size_t end = p.find(':', start);
    const std::string dir = p.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) return true;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return false;
}

// Children started for URLs, reaped without blocking.
std::vector<pid_t>& Children() {
  static std::vector<pid_t> children;
  return children;
}
void ReapChildren() {
  auto& c = Children();
  c.erase(std::remove_if(c.begin(), c.end(), [](pid_t p) { return waitpid(p, nullptr, WNOHANG) != 0; }), c.end());
}
}  // namespace

struct IGraphics::MenuPanel {
  IPopupMenu* menu = nullptr;
  IRECT rect;
  float contentH = 0.0f;
  float scroll = 0.0f;
  int hover = -1;
  int openItem = -1;  // item whose submenu is the next panel
};

struct IGraphics::TextEntry {
  IControl* control = nullptr;
  int valIdx = 0;
  IText text;
  IRECT rect;
  std::unique_ptr<TextField> field;
  std::function<void(bool, const std::string&)> onEnd;
};

struct IGraphics::MsgBox {
  std::string text, caption;
  EMsgBoxType type;
  IMsgBoxCompletion completion;
  IRECT rect;
  std::vector<std::pair<EMsgBoxResult, IRECT>> buttons;
  float lineH = 16.0f, textSize = 12.0f;  // body lines: pitch and size, points
};

struct IGraphics::FileJob {
  pid_t pid = -1;
  int fd = -1;
  std::string output;
  IFileDialogCompletion completion;
};

IGraphics::IGraphics(IEditorDelegate& dlg, int w, int h, int fps, float scale)
    : mDelegate(dlg), mWidth(std::max(w, 1)), mHeight(std::max(h, 1)), mFPS(fps),
      mDrawScale(1.0f), mResourcePath(DefaultResourcePath()) {
  if (std::isfinite(scale)) mDrawScale = std::clamp(scale, mMinScale, mMaxScale);
  mCanvas.Resize(WindowWidth(), WindowHeight());
}

IGraphics::~IGraphics() {
  if (mFileJob) {
    if (mFileJob->pid > 0) kill(mFileJob->pid, SIGTERM), Children().push_back(mFileJob->pid);
    if (mFileJob->fd >= 0) close(mFileJob->fd);
  }
  for (const auto& job : mURLJobs) Children().push_back(job.first);
  ReapChildren();
}

// --- size ---

void IGraphics::SetScaleConstraints(float lo, float hi) {
  if (!std::isfinite(lo) || !std::isfinite(hi) || lo <= 0.0f || hi < lo) return;
  mMinScale = lo;
  mMaxScale = hi;
}

void IGraphics::SetSizeConstraints(int minW, int maxW, int minH, int maxH) {
  mMinW = minW, mMaxW = maxW, mMinH = minH, mMaxH = maxH;
}

void IGraphics::Resize(int w, int h, float scale) {
  if (!std::isfinite(scale)) return;
  scale = std::clamp(scale, mMinScale, mMaxScale);
  if (mMinW > 0) w = std::max(w, mMinW);
  if (mMaxW > 0) w = std::min(w, mMaxW);
  if (mMinH > 0) h = std::max(h, mMinH);
  if (mMaxH > 0) h = std::min(h, mMaxH);
  w = std::max(w, 1), h = std::max(h, 1);
  if (w == mWidth && h == mHeight && scale == mDrawScale) return;
  const bool sizeChanged = w != mWidth || h != mHeight;
  mWidth = w, mHeight = h, mDrawScale = scale;
  mScaledCache.clear();
  mCanvas.Resize(WindowWidth(), WindowHeight());
  for (auto& c : mControls) {
    c->OnRescale();
    if (sizeChanged) c->OnResize();
  }
  if (mCornerResizer) {
    mCornerResizer->OnRescale();
    mCornerResizer->OnResize();
  }
  HideTooltip();
  SetAllControlsDirty();
  if (mWindow) mWindow->WindowResize(WindowWidth(), WindowHeight());
}

// --- controls ---

IControl* IGraphics::AttachControl(IControl* control, int tag, const char* group) {
  std::unique_ptr<IControl> owned(control);
  if (!control) return nullptr;
  if (tag != kNoTag && GetControlWithTag(tag)) return nullptr;
  control->mGraphics = this;
  control->mTag = tag;
  control->mGroup = group ? group : "";
  if (const IParam* p = control->GetParam()) control->SetValue(p->GetNormalized());
  mControls.push_back(std::move(owned));
  control->OnAttached();
  control->SetDirty(false);
  return control;
}

IControl* IGraphics::GetControlWithTag(int tag) const {
  if (tag == kNoTag) return nullptr;
  for (const auto& c : mControls)
    if (c->GetTag() == tag) return c.get();
  return nullptr;
}

int IGraphics::GetControlIdx(const IControl* c) const {
  for (int i = 0; i < NControls(); ++i)
    if (mControls[i].get() == c) return i;
  return -1;
}

void IGraphics::RemoveAllControls() {
  ReleaseCapture();
  mCapture = mMouseOver = nullptr;
  CloseMenus(nullptr);
  mTextEntry.reset();
  mControls.clear();
  mCornerResizer.reset();
  SetAllControlsDirty();
}

void IGraphics::AttachCornerResizer(ICornerResizerControl* control, EUIResizerMode mode, bool layoutOnResize) {
  if (mCapture == mCornerResizer.get() || mMouseOver == mCornerResizer.get()) mCapture = mMouseOver = nullptr;
  mCornerResizer.reset(control);
  mResizerMode = mode;
  mLayoutOnResize = layoutOnResize;
  if (!control) return;
  control->mGraphics = this;
  control->OnAttached();
  control->OnRescale();
  control->OnResize();
  control->SetDirty(false);
}

void IGraphics::AttachPopupMenuControl(const IText& text, const IRECT&) {
  mPopupAttached = true;
  mMenuText = text;
}

void IGraphics::EnableTooltips(bool on) {
  mTooltipsEnabled = on;
  if (!on) HideTooltip();
}

void IGraphics::SetControlValuesFromDelegate(int paramIdx, double normalized) {
  for (auto& c : mControls)
    if (c->GetParamIdx() == paramIdx) c->SetValueFromDelegate(normalized, 0);
}

void IGraphics::SetAllControlsDirty() {
  mFullRedraw = true;
  if (mWindow) mWindow->RequestRedraw();
}

// --- resources ---

std::string IGraphics::DefaultResourcePath() {
  if (const char* env = std::getenv("Q5_RESOURCE_DIR"); env && *env) return env;
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&IGraphics::DefaultResourcePath), &info) && info.dli_fname) {
    std::error_code ec;
    const auto module = std::filesystem::weakly_canonical(info.dli_fname, ec);
    if (!ec) return (module.parent_path().parent_path() / "Resources").string();
  }
  return "Resources";
}

static bool SafeResourceName(const char* name) {
  if (!name || !*name || name[0] == '.') return false;
  return std::strchr(name, '/') == nullptr && std::strchr(name, '\\') == nullptr;
}

static std::string ResourceFileName(const std::string& name, int scale) {
  if (scale <= 1) return name;
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos) return name + "@2x";
  return name.substr(0, dot) + "@2x" + name.substr(dot);
}

bool IGraphics::LoadFont(const char* fontID, const char* fileName) {
  if (!fontID || !*fontID || !fileName || !*fileName) return false;
  const std::string path = fileName[0] == '/' ? std::string(fileName)
                           : SafeResourceName(fileName) ? mResourcePath + "/" + fileName : std::string();
  if (path.empty()) return false;
  auto font = Font::FromFile(path);
  if (!font) return false;
  mFonts[fontID] = std::move(font);
  return true;
}

const Font* IGraphics::FindFont(const char* id) const {
  if (id) {
    auto it = mFonts.find(id);
    if (it != mFonts.end()) return it->second.get();
  }
  auto def = mFonts.find("Roboto-Regular");
  if (def != mFonts.end()) return def->second.get();
  return mFonts.empty() ? nullptr : mFonts.begin()->second.get();
}

std::shared_ptr<const BitmapData> IGraphics::LoadBitmapData(const std::string& name, int scale) {
  const auto key = std::make_pair(name, scale);
  if (auto it = mBitmapCache.find(key); it != mBitmapCache.end()) return it->second;
  std::shared_ptr<const BitmapData> data = LoadImageFile(mResourcePath + "/" + ResourceFileName(name, scale), scale);
  if (data) mBitmapCache[key] = data;
  return data;
}

IBitmap IGraphics::LoadBitmap(const char* name, int nStates, bool framesAreHorizontal, int targetScale) {
  if (!SafeResourceName(name)) return IBitmap();
  const int want = targetScale > 0 ? std::min(targetScale, 2) : PreferredBitmapScale();
  auto data = LoadBitmapData(name, want);
  if (!data) data = LoadBitmapData(name, want == 2 ? 1 : 2);
  if (!data) return IBitmap(nullptr, nStates, framesAreHorizontal, name);
  return IBitmap(data, nStates, framesAreHorizontal, name);
}

IBitmap IGraphics::GetScaledBitmap(const IBitmap& bitmap) {
  if (bitmap.GetResourceName().empty()) return bitmap;
  IBitmap scaled = LoadBitmap(bitmap.GetResourceName().c_str(), bitmap.N(), bitmap.GetFramesAreHorizontal());
  return scaled.IsValid() ? scaled : bitmap;
}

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
    if (c->IsDirty()) r = r.Union(c->GetRECT());
  if (mCornerResizer && mCornerResizer->IsDirty()) r = r.Union(mCornerResizer->GetRECT());
  r = r.Intersect(GetBounds());
  rect = r;
  return r.W() > 0 && r.H() > 0;
}

bool IGraphics::Draw() {
  // Each dirty region is redrawn on its own (overlapping ones merged), so a
  // few small changes far apart cost only their own pixels.
  mDrawnRects.clear();
  CollectDirtyRects(mDrawnRects);
  for (IRECT& px : mDrawnRects) {
    const IRECT region = px.GetScaled(1.0f / mDrawScale);  // points, whole pixels around
    mCanvas.SetClip(px);
    mCanvas.FillRect(px, COLOR_BLACK);
    for (auto& c : mControls)
      if (!c->IsHidden() && c->GetRECT().W() > 0 && c->GetRECT().H() > 0 && c->GetRECT().Intersects(region))
        c->Draw(*this);
    if (mCornerResizer && !mCornerResizer->IsHidden() && mCornerResizer->GetRECT().Intersects(region))
      mCornerResizer->Draw(*this);
    DrawMenus();
    mCanvas.SetClip(px);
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
    if (c->IsDirty()) add(c->GetRECT());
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

// --- input ---

IControl* IGraphics::HitTest(float x, float y) const {
  if (mCornerResizer && !mCornerResizer->IsHidden() && !mCornerResizer->IsDisabled() && mCornerResizer->IsHit(x, y))
    return mCornerResizer.get();
  for (auto it = mControls.rbegin(); it != mControls.rend(); ++it) {
    const IControl* c = it->get();
    if (c->IsHidden() || c->IsDisabled() || c->GetIgnoreMouse()) continue;
    if (c->IsHit(x, y)) return it->get();
  }
  return nullptr;
}

void IGraphics::OnMouseDown(float xPx, float yPx, const IMouseMod& mod) {
  ReleaseCapture();  // a press whose release never came
  const float x = xPx / mDrawScale, y = yPx / mDrawScale;
  mLastX = x, mLastY = y;
  HideTooltip();
  if (mMsgBox) {
    MsgBoxMouseDown(x, y);
    return;
  }
  if (!mMenuPanels.empty()) {
    MenuMouseDown(x, y);
    return;
  }
  if (mTextEntry) {
    if (mTextEntry->rect.Contains(x, y)) {
      IRECT box = mTextEntry->rect;
      MeasureText(mTextEntry->text, mTextEntry->field->GetText().c_str(), box);
      mTextEntry->field->Click(x - box.L);
      MarkDirty(mTextEntry->rect);
      return;
    }
    EndTextEntry(false);
    return;
  }
  mCapture = mGestureOwner = HitTest(x, y);
  if (!mCapture) return;
  mCapture->OnMouseDown(x, y, mod);
  if (!mMenuPanels.empty()) {
    mMenuFromPress = true, mMenuDragged = false;
    mMenuPressX = x, mMenuPressY = y;
  }
}

void IGraphics::OnMouseUp(float xPx, float yPx, const IMouseMod& mod) {
  const float x = xPx / mDrawScale, y = yPx / mDrawScale;
  IControl* c = mCapture;
  mCapture = nullptr;
  // Press, drag to an entry, release there: the entry is chosen. A release
  // where the press was leaves the menu open for a click.
  if (std::exchange(mMenuFromPress, false) && mMenuDragged && !mMenuPanels.empty()) MenuMouseDown(x, y, false);
  if (c) {
    if (c == mCornerResizer.get() && mResizingInProcess) {
      mResizingInProcess = false;
      c->SetDirty(false);
    }
    c->OnMouseUp(x, y, mod);
  }
  EndGestures();
}

void IGraphics::ReleaseCapture() {
  if (mCapture) OnMouseUp(mLastX * mDrawScale, mLastY * mDrawScale, IMouseMod());
  else EndGestures();
}

void IGraphics::AddToGesture(int paramIdx) {
  if (std::find(mGestureParams.begin(), mGestureParams.end(), paramIdx) != mGestureParams.end()) return;
  mGestureParams.push_back(paramIdx);
  if (auto* api = dynamic_cast<IPlugAPIBase*>(&mDelegate)) api->BeginInformHostOfParamChange(paramIdx);
}

void IGraphics::EndGestures() {
  mGestureOwner = nullptr;
  const std::vector<int> open = std::exchange(mGestureParams, {});
  if (auto* api = dynamic_cast<IPlugAPIBase*>(&mDelegate))
    for (int p : open) api->EndInformHostOfParamChange(p);
}

void IGraphics::OnMouseDrag(float xPx, float yPx, float dXPx, float dYPx, const IMouseMod& mod) {
  if (!mMenuPanels.empty()) {
    const float x = xPx / mDrawScale, y = yPx / mDrawScale;
    if (mMenuFromPress && std::max(std::fabs(x - mMenuPressX), std::fabs(y - mMenuPressY)) > 3.0f) mMenuDragged = true;
    MenuMouseMove(x, y);
    return;
  }
  if (!mCapture) return;
  if (mCapture == mCornerResizer.get() && mResizingInProcess) {
    FinishResizeDrag(xPx, yPx);
    return;
  }
  const float x = xPx / mDrawScale, y = yPx / mDrawScale;
  mLastX = x, mLastY = y;
  mCapture->OnMouseDrag(x, y, dXPx / mDrawScale, dYPx / mDrawScale, mod);
}

void IGraphics::FinishResizeDrag(float xPx, float yPx) {
  if (!std::isfinite(xPx) || !std::isfinite(yPx)) return;
  xPx = std::clamp(xPx, 1.0f, 65536.0f), yPx = std::clamp(yPx, 1.0f, 65536.0f);
  if (mResizerMode == EUIResizerMode::Scale) {
    // On the 0.01 grid: the scale the drag ends on is the one the plug-in's
    // scale parameter can hold, so reopening the editor gives the same size.
    const float s = std::min(std::max(xPx, 1.0f) / float(mWidth), std::max(yPx, 1.0f) / float(mHeight));
    Resize(mWidth, mHeight, std::round(s * 100.0f) / 100.0f);
  } else {
    Resize(int(std::lround(xPx / mDrawScale)), int(std::lround(yPx / mDrawScale)), mDrawScale);
  }
}

void IGraphics::OnMouseDblClick(float xPx, float yPx, const IMouseMod& mod) {
  const float x = xPx / mDrawScale, y = yPx / mDrawScale;
  if (mMsgBox || !mMenuPanels.empty() || mTextEntry) {
    OnMouseDown(xPx, yPx, mod);
    return;
  }
  ReleaseCapture();
  mCapture = mGestureOwner = HitTest(x, y);
  if (!mCapture) return;
  if (mCapture->GetMouseDblAsSingleClick()) mCapture->OnMouseDown(x, y, mod);
  else mCapture->OnMouseDblClick(x, y, mod);
}

void IGraphics::OnMouseMove(float xPx, float yPx, const IMouseMod& mod) {
  const float x = xPx / mDrawScale, y = yPx / mDrawScale;
  mLastX = x, mLastY = y;
  if (!mMenuPanels.empty()) {
    MenuMouseMove(x, y);
    return;
  }
  if (!mMouseOverEnabled || mMsgBox) return;
  IControl* over = HitTest(x, y);
  if (over != mMouseOver) {
    HideTooltip();
    mHoverMs = 0.0;
    if (mMouseOver) mMouseOver->OnMouseOut();
    mMouseOver = over;
  }
  if (over) over->OnMouseOver(x, y, mod);
}

void IGraphics::OnMouseOut() {
  HideTooltip();
  if (mMouseOver) mMouseOver->OnMouseOut();
  mMouseOver = nullptr;
}

void IGraphics::OnMouseWheel(float xPx, float yPx, const IMouseMod& mod, float d) {
  const float x = xPx / mDrawScale, y = yPx / mDrawScale;
  if (!std::isfinite(d)) return;
  if (!mMenuPanels.empty()) {
    for (auto& p : mMenuPanels) {
      if (!p->rect.Contains(x, y)) continue;
      const float maxScroll = std::max(0.0f, p->contentH - p->rect.H());
      p->scroll = std::clamp(p->scroll - d * kMenuItemH, 0.0f, maxScroll);
      MarkDirty(p->rect);
    }
    return;
  }
  if (mMsgBox || mTextEntry) return;
  if (IControl* c = HitTest(x, y)) c->OnMouseWheel(x, y, mod, d);
}

bool IGraphics::OnDrop(const char* path, float xPx, float yPx) {
  if (!path || mMsgBox || !mMenuPanels.empty()) return false;
  IControl* c = HitTest(xPx / mDrawScale, yPx / mDrawScale);
  if (!c) return false;
  c->OnDrop(path);
  return true;
}

bool IGraphics::OnKeyDown(int key, const IMouseMod& mod) {
  if (mMsgBox) {
    if (key == kVK_RETURN) AnswerMessageBox(mMsgBox->buttons.front().first);
    else if (key == kVK_ESCAPE) AnswerMessageBox(mMsgBox->buttons.back().first);
    else return false;
    return true;
  }
  if (!mMenuPanels.empty()) {
    if (key != kVK_ESCAPE) return false;
    DismissMenu();
    return true;
  }
  if (!mTextEntry) return false;
  if (key == kVK_RETURN) EndTextEntry(true);
  else if (key == kVK_ESCAPE) EndTextEntry(false);
  else {
    const bool navigation = key >= 0x10000;
    if (!mTextEntry->field->Key(key, navigation && mod.S)) return false;
    MarkDirty(mTextEntry->rect);
  }
  return true;
}

void IGraphics::OnTimer(double elapsedMs) {
  ReapChildren();
  PollFileJob();
  PollURLJobs();
  const bool canShow = mTooltipsEnabled && mMouseOver && *mMouseOver->GetTooltip() && !mCapture &&
                       mMenuPanels.empty() && !mMsgBox && !mTextEntry;
  if (!canShow) {
    HideTooltip();
    return;
  }
  mHoverMs += elapsedMs;
  if (mHoverMs < kTooltipDelayMs || mShownTooltip == mMouseOver->GetTooltip()) return;
  HideTooltip();
  mShownTooltip = mMouseOver->GetTooltip();
  IText t = mMenuText;
  t.mSize = 12.0f;
  IRECT box(0, 0, 0, 0);
  const float w = MeasureText(t, mShownTooltip.c_str(), box) + 8.0f;
  float l = std::clamp(mLastX + 8.0f, 0.0f, std::max(0.0f, mWidth - w));
  float top = mLastY + 18.0f;
  if (top + 18.0f > mHeight) top = std::max(0.0f, mLastY - 22.0f);
  mTooltipRect = IRECT(l, top, l + w, top + 18.0f);
  MarkDirty(mTooltipRect);
}

void IGraphics::HideTooltip() {
  if (mShownTooltip.empty()) return;
  mShownTooltip.clear();
  MarkDirty(mTooltipRect);
}

void IGraphics::DrawTooltip() {
  if (mShownTooltip.empty()) return;
  FillRect(IColor(240, 250, 250, 220), mTooltipRect);
  DrawRect(IColor(255, 60, 60, 60), mTooltipRect);
  IText t(12.0f, COLOR_BLACK, mMenuText.mFont, EAlign::Center);
  DrawText(t, mShownTooltip.c_str(), mTooltipRect);
}

// --- pop-up menus ---

float IGraphics::MenuItemHeight(const IPopupMenu::Item& item) const {
  return item.GetIsSeparator() ? kMenuSepH : kMenuItemH;
}

void IGraphics::LayoutPanel(MenuPanel& p, const IRECT& anchor, bool beside) {
  IText t = mMenuText;
  float w = 0.0f, h = 0.0f;
  for (int i = 0; i < p.menu->NItems(); ++i) {
    const IPopupMenu::Item* item = p.menu->GetItem(i);
    IRECT box;
    w = std::max(w, MeasureText(t, item->GetText(), box));
    h += MenuItemHeight(*item);
  }
  w += 2 * kMenuPadX + kMenuCheckW + kMenuArrowW;
  if (!beside) w = std::max(w, anchor.W());
  w = std::min(w, float(mWidth));
  p.contentH = std::max(h, 1.0f);
  const float ph = std::min(p.contentH, float(mHeight));
  float l, top;
  if (beside) {
    l = anchor.R;
    if (l + w > mWidth) l = anchor.L - w;
    top = anchor.T;
  } else {
    l = anchor.L;
    top = anchor.B;
    if (top + ph > mHeight && anchor.T - ph >= 0) top = anchor.T - ph;
  }
  l = std::clamp(l, 0.0f, std::max(0.0f, mWidth - w));
  top = std::clamp(top, 0.0f, std::max(0.0f, mHeight - ph));
  p.rect = IRECT(l, top, l + w, top + ph);
  p.scroll = 0.0f;
}

void IGraphics::CreatePopupMenu(IControl& control, IPopupMenu& menu, const IRECT& bounds, int valIdx) {
  CloseMenus(nullptr);
  HideTooltip();
  std::function<void(IPopupMenu&)> reset = [&](IPopupMenu& m) {
    m.SetChosenItemIdx(-1);
    for (int i = 0; i < m.NItems(); ++i)
      if (IPopupMenu* sub = m.GetItem(i)->GetSubmenu()) reset(*sub);
  };
  reset(menu);
  mMenuControl = &control;
  mMenuValIdx = valIdx;
  auto panel = std::make_unique<MenuPanel>();
  panel->menu = &menu;
  LayoutPanel(*panel, bounds, false);
  MarkDirty(panel->rect);
  mMenuPanels.push_back(std::move(panel));
  if (mWindow) mWindow->RequestRedraw();
}

std::vector<IGraphics::OpenMenuInfo> IGraphics::GetOpenMenus() const {
  std::vector<OpenMenuInfo> out;
  for (const auto& p : mMenuPanels) out.push_back({p->menu, p->rect});
  return out;
}

void IGraphics::OpenSubmenu(size_t panelIdx, int item) {
  while (mMenuPanels.size() > panelIdx + 1) {
    MarkDirty(mMenuPanels.back()->rect);
    mMenuPanels.pop_back();
  }
  MenuPanel& parent = *mMenuPanels[panelIdx];
  parent.openItem = -1;
  const IPopupMenu::Item* it = parent.menu->GetItem(item);
  if (!it || !it->GetSubmenu() || !it->GetEnabled()) return;
  float y = parent.rect.T - parent.scroll;
  for (int i = 0; i < item; ++i) y += MenuItemHeight(*parent.menu->GetItem(i));
  auto panel = std::make_unique<MenuPanel>();
  panel->menu = it->GetSubmenu();
  LayoutPanel(*panel, IRECT(parent.rect.L, y, parent.rect.R, y + kMenuItemH), true);
  parent.openItem = item;
  MarkDirty(panel->rect);
  mMenuPanels.push_back(std::move(panel));
}

static int MenuItemAt(const IPopupMenu& menu, float localY, float sepH, float itemH) {
  float y = 0.0f;
  for (int i = 0; i < menu.NItems(); ++i) {
    const float h = menu.GetItem(i)->GetIsSeparator() ? sepH : itemH;
    if (localY >= y && localY < y + h) return i;
    y += h;
  }
  return -1;
}

bool IGraphics::MenuMouseDown(float x, float y, bool dismissOutside) {
  for (size_t k = mMenuPanels.size(); k-- > 0;) {
    MenuPanel& p = *mMenuPanels[k];
    if (!p.rect.Contains(x, y)) continue;
    const int i = MenuItemAt(*p.menu, y - p.rect.T + p.scroll, kMenuSepH, kMenuItemH);
    const IPopupMenu::Item* it = p.menu->GetItem(i);
    if (!it || it->GetIsSeparator() || it->GetIsTitle() || !it->GetEnabled()) return true;
    if (it->GetSubmenu()) {
      OpenSubmenu(k, i);
      return true;
    }
    p.menu->SetChosenItemIdx(i);
    CloseMenus(p.menu);
    return true;
  }
  if (dismissOutside) DismissMenu();
  return false;
}

void IGraphics::MenuMouseMove(float x, float y) {
  for (size_t k = mMenuPanels.size(); k-- > 0;) {
    MenuPanel& p = *mMenuPanels[k];
    if (!p.rect.Contains(x, y)) continue;
    const int i = MenuItemAt(*p.menu, y - p.rect.T + p.scroll, kMenuSepH, kMenuItemH);
    if (i != p.hover) {
      p.hover = i;
      MarkDirty(p.rect);
      const IPopupMenu::Item* it = p.menu->GetItem(i);
      if (it && it->GetSubmenu() && it->GetEnabled()) {
        if (p.openItem != i) OpenSubmenu(k, i);
      } else if (k + 1 < mMenuPanels.size()) {
        OpenSubmenu(k, -1);
      }
    }
    return;
  }
}

bool IGraphics::ChooseMenuItem(const std::vector<int>& path) {
  if (mMenuPanels.empty() || path.empty()) return false;
  for (size_t k = 0; k < path.size(); ++k) {
    if (k >= mMenuPanels.size()) return false;
    MenuPanel& p = *mMenuPanels[k];
    const IPopupMenu::Item* it = p.menu->GetItem(path[k]);
    if (!it || it->GetIsSeparator() || it->GetIsTitle() || !it->GetEnabled()) return false;
    const bool last = k + 1 == path.size();
    if (!last) {
      if (!it->GetSubmenu()) return false;
      OpenSubmenu(k, path[k]);
      continue;
    }
    if (it->GetSubmenu()) return false;
    p.menu->SetChosenItemIdx(path[k]);
    CloseMenus(p.menu);
    return true;
  }
  return false;
}

void IGraphics::DismissMenu() {
  if (!mMenuPanels.empty()) CloseMenus(nullptr);
}

void IGraphics::CloseMenus(IPopupMenu* chosen) {
  if (mMenuPanels.empty()) return;
  for (auto& p : mMenuPanels) MarkDirty(p->rect);
  mMenuPanels.clear();
  IControl* c = mMenuControl;
  mMenuControl = nullptr;
  if (mWindow) mWindow->RequestRedraw();
  if (c) c->OnPopupMenuSelection(chosen, mMenuValIdx);
}

void IGraphics::DrawMenus() {
  for (const auto& pp : mMenuPanels) {
    const MenuPanel& p = *pp;
    FillRect(kPanelBG, p.rect);
    DrawRect(kPanelFrame, p.rect);
    const IRECT saved = p.rect;
    mCanvas.SetClip(saved.GetScaled(mDrawScale));
    float y = p.rect.T - p.scroll;
    for (int i = 0; i < p.menu->NItems(); ++i) {
      const IPopupMenu::Item* it = p.menu->GetItem(i);
      const float h = MenuItemHeight(*it);
      const IRECT row(p.rect.L, y, p.rect.R, y + h);
      y += h;
      if (row.B <= p.rect.T || row.T >= p.rect.B) continue;
      if (it->GetIsSeparator()) {
        FillRect(kPanelFrame, IRECT(row.L + 4, row.MH() - 0.5f, row.R - 4, row.MH() + 0.5f));
        continue;
      }
      const bool enabled = it->GetEnabled() && !it->GetIsTitle();
      if (i == p.hover && enabled) FillRect(kPanelHover, row);
      IText t = mMenuText;
      t.mFGColor = enabled ? kPanelText : kPanelDisabled;
      t.mAlign = EAlign::Near;
      if (it->GetChecked()) FillRoundRect(t.mFGColor, IRECT(row.L + 6, row.MH() - 3, row.L + 12, row.MH() + 3), 3);
      DrawText(t, it->GetText(), IRECT(row.L + kMenuPadX + kMenuCheckW, row.T, row.R - kMenuArrowW, row.B));
      if (it->GetSubmenu()) {
        t.mAlign = EAlign::Far;
        DrawText(t, ">", IRECT(row.L, row.T, row.R - 6, row.B));
      }
    }
    // Scroll hints when the panel is shorter than its items.
    if (p.scroll > 0) FillRect(kPanelFrame, IRECT(p.rect.L, p.rect.T, p.rect.R, p.rect.T + 3));
    if (p.scroll + p.rect.H() < p.contentH) FillRect(kPanelFrame, IRECT(p.rect.L, p.rect.B - 3, p.rect.R, p.rect.B));
    mCanvas.ResetClip();
  }
}

// --- text entry ---

void IGraphics::CreateTextEntry(IControl& control, const IText& text, const IRECT& bounds, const char* str,
                                int valIdx) {
  OpenTextEntry(&control, text, bounds, str, valIdx);
}

void IGraphics::OpenTextEntry(IControl* control, const IText& text, const IRECT& bounds, const char* str, int valIdx) {
  if (mTextEntry) EndTextEntry(false);
  auto te = std::make_unique<TextEntry>();
  te->control = control;
  te->valIdx = valIdx;
  te->text = text;
  te->rect = bounds;
  IText measureStyle = text;
  te->field = std::make_unique<TextField>([this, measureStyle](const std::string& s) {
    IRECT box;
    return MeasureText(measureStyle, s.c_str(), box);
  });
  te->field->SetText(str ? str : "");
  mTextEntry = std::move(te);
  MarkDirty(bounds);
}

void IGraphics::PromptUserInput(IControl& control, const IRECT& bounds, int valIdx) {
  const IParam* p = control.GetParam();
  if (!p) return;
  const bool list = p->Type() == IParam::kTypeEnum || p->Type() == IParam::kTypeBool;
  if (list && p->NDisplayTexts() > 0) {
    mPromptMenu = std::make_unique<IPopupMenu>("");
    const int n = int(std::lround(p->GetRange())) + 1;
    for (int i = 0; i < n && i < 4096; ++i) {
      const char* t = p->GetDisplayTextForValue(p->GetMin() + i);
      std::string s = t ? t : FormatFixed(p->GetMin() + i, 0);
      mPromptMenu->AddItem(s.c_str());
    }
    mPromptMenu->CheckItem(int(std::lround(p->Value() - p->GetMin())), true);
    CreatePopupMenu(control, *mPromptMenu, bounds, valIdx);
    return;
  }
  std::string display;
  p->GetDisplay(display);
  CreateTextEntry(control, control.GetText(), bounds, display.c_str(), valIdx);
}

std::string IGraphics::GetTextEntryText() const { return mTextEntry ? mTextEntry->field->GetText() : std::string(); }
void IGraphics::CommitTextEntry() { EndTextEntry(true); }
void IGraphics::CancelTextEntry() { EndTextEntry(false); }

void IGraphics::EndTextEntry(bool commit) {
  if (!mTextEntry) return;
  std::unique_ptr<TextEntry> te = std::move(mTextEntry);
  MarkDirty(te->rect);
  const std::string text = te->field->GetText();
  if (te->onEnd) te->onEnd(commit, text);
  else if (commit && te->control) te->control->OnTextEntryCompletion(text.c_str(), te->valIdx);
}

void IGraphics::DrawTextEntry() {
  if (!mTextEntry) return;
  const TextEntry& te = *mTextEntry;
  FillRect(te.text.mTextEntryBGColor, te.rect);
  IText t = te.text;
  t.mFGColor = te.text.mTextEntryFGColor;
  t.mAlign = EAlign::Near;
  const std::string s = te.field->GetText();
  IRECT box = te.rect.GetTranslated(2, 0);
  MeasureText(t, s.c_str(), box);
  float a = 0, b = 0;
  te.field->Selection(a, b);
  if (b > a) FillRect(IColor(255, 170, 200, 240), IRECT(box.L + a, box.T, box.L + b, box.B));
  DrawText(t, s.c_str(), te.rect.GetTranslated(2, 0));
  const float cx = box.L + te.field->CursorX();
  FillRect(t.mFGColor, IRECT(cx, box.T, cx + 1, box.B));
}

// --- message boxes ---

// Splits text at newlines and wraps each paragraph at blanks to fit width
// points (a word longer than the width stays whole).
static std::vector<std::string> WrapText(const IGraphics& g, const IText& style, const std::string& text, float width) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start <= text.size()) {
    const size_t end = text.find('\n', start);
    const std::string para = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    std::string line;
    size_t p = 0;
    while (p <= para.size()) {
      const size_t blank = para.find(' ', p);
      const std::string word = para.substr(p, blank == std::string::npos ? std::string::npos : blank - p);
      const std::string candidate = line.empty() ? word : line + " " + word;
      IRECT box;
      if (!line.empty() && g.MeasureText(style, candidate.c_str(), box) > width) {
        lines.push_back(line);
        line = word;
      } else {
        line = candidate;
      }
      if (blank == std::string::npos) break;
      p = blank + 1;
    }
    lines.push_back(line);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

static IText MsgBoxBodyText(const IText& base, float size = 12.0f) {
  return IText(size, IColor(255, 230, 230, 226), base.mFont, EAlign::Near, EVAlign::Top);
}

void IGraphics::ShowMessageBox(const char* text, const char* caption, EMsgBoxType type, IMsgBoxCompletion completion) {
  CloseMenus(nullptr);
  if (mMsgBox) AnswerMessageBox(EMsgBoxResult::kCancel);
  auto box = std::make_unique<MsgBox>();
  box->text = text ? text : "";
  box->caption = caption ? caption : "";
  box->type = type;
  box->completion = std::move(completion);
  using R = EMsgBoxResult;
  std::vector<std::pair<R, const char*>> labels;
  switch (type) {
    case EMsgBoxType::kOK: labels = {{R::kOK, "OK"}}; break;
    case EMsgBoxType::kOKCancel: labels = {{R::kOK, "OK"}, {R::kCancel, "Cancel"}}; break;
    case EMsgBoxType::kYesNo: labels = {{R::kYes, "Yes"}, {R::kNo, "No"}}; break;
    case EMsgBoxType::kYesNoCancel: labels = {{R::kYes, "Yes"}, {R::kNo, "No"}, {R::kCancel, "Cancel"}}; break;
  }
  // A text too long for the editor first gets the editor's whole width,
  // then closer, smaller lines, so every line shows.
  float w = std::min(420.0f, mWidth - 20.0f);
  const float maxH = float(mHeight) - 10.0f;
  size_t lines = WrapText(*this, MsgBoxBodyText(mMenuText), box->text, w - 20.0f).size();
  if (66.0f + 16.0f * float(lines) > maxH) {
    w = std::max(w, mWidth - 20.0f);
    lines = WrapText(*this, MsgBoxBodyText(mMenuText), box->text, w - 20.0f).size();
  }
  if (lines > 0 && 66.0f + 16.0f * float(lines) > maxH) {
    box->lineH = std::max(9.0f, (maxH - 66.0f) / float(lines));
    box->textSize = std::min(12.0f, box->lineH - 2.0f);
    lines = WrapText(*this, MsgBoxBodyText(mMenuText, box->textSize), box->text, w - 20.0f).size();
  }
  const float h = std::min(maxH, 60.0f + box->lineH * float(lines) + 30.0f);
  box->rect = GetBounds().GetCentredInside(w, h);
  float bx = box->rect.R - 10.0f;
  for (auto it = labels.rbegin(); it != labels.rend(); ++it) {
    box->buttons.insert(box->buttons.begin(), {it->first, IRECT(bx - 70, box->rect.B - 30, bx, box->rect.B - 8)});
    bx -= 78.0f;
  }
  mMsgBox = std::move(box);
  MarkDirty(mMsgBox->rect);
}

std::string IGraphics::GetMessageBoxText() const { return mMsgBox ? mMsgBox->text : std::string(); }

void IGraphics::AnswerMessageBox(EMsgBoxResult result) {
  if (!mMsgBox) return;
  std::unique_ptr<MsgBox> box = std::move(mMsgBox);
  MarkDirty(box->rect);
  if (box->completion) box->completion(result);
}

bool IGraphics::MsgBoxMouseDown(float x, float y) {
  for (const auto& [result, r] : mMsgBox->buttons) {
    if (r.Contains(x, y)) {
      AnswerMessageBox(result);
      return true;
    }
  }
  return false;
}

void IGraphics::DrawMessageBox() {
  if (!mMsgBox) return;
  const MsgBox& m = *mMsgBox;
  FillRect(IColor(120, 0, 0, 0), GetBounds());
  FillRoundRect(kPanelBG, m.rect, 4);
  DrawRect(kPanelFrame, m.rect);
  IText title(14.0f, kPanelText, mMenuText.mFont, EAlign::Near, EVAlign::Top);
  DrawText(title, m.caption.c_str(), IRECT(m.rect.L + 10, m.rect.T + 8, m.rect.R - 10, m.rect.T + 24));
  const IText body = MsgBoxBodyText(mMenuText, m.textSize);
  float y = m.rect.T + 32;
  for (const std::string& line : WrapText(*this, body, m.text, m.rect.W() - 20.0f)) {
    if (y + m.lineH - 2 > m.rect.B - 34 + 0.01f) break;  // what does not fit is cut
    DrawText(body, line.c_str(), IRECT(m.rect.L + 10, y, m.rect.R - 10, y + m.lineH - 2));
    y += m.lineH;
  }
  static const char* kNames[] = {"", "OK", "Cancel", "Yes", "No"};
  IText label(12.0f, kPanelText, mMenuText.mFont);
  for (const auto& [result, r] : m.buttons) {
    FillRoundRect(kPanelFrame, r, 3);
    DrawText(label, kNames[int(result)], r);
  }
}

// --- file dialogs ---

void IGraphics::PromptForFile(std::string& file, std::string& path, EFileAction action, const char* ext,
                              IFileDialogCompletion completion) {
  if (!mScriptedFiles.empty()) {
    std::optional<std::string> answer = std::move(mScriptedFiles.front());
    mScriptedFiles.pop_front();
    file = answer.value_or("");
    if (answer && !answer->empty()) path = std::filesystem::path(*answer).parent_path().string();
    if (completion) completion(file, path);
    return;
  }
  file.clear();
  if (mFileJob) return;  // one dialog at a time
  const std::string start = path.empty() ? std::string() : path + "/";
  const std::string extension = ext && *ext ? ext : "";
  std::vector<std::string> args;
  if (mUseDialogPrograms && OnPath("zenity")) {
    args = {"zenity", "--file-selection", "--filename=" + start};
    if (action == EFileAction::kSave) args.push_back("--save"), args.push_back("--confirm-overwrite");
    if (!extension.empty()) args.push_back("--file-filter=*." + extension);
  } else if (mUseDialogPrograms && OnPath("kdialog")) {
    args = {"kdialog", action == EFileAction::kSave ? "--getsavefilename" : "--getopenfilename",
            start.empty() ? std::string(".") : start};
    if (!extension.empty()) args.push_back("*." + extension);
  }
  if (!args.empty()) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) == 0) {
      const pid_t pid = Spawn(args, fds[1]);
      close(fds[1]);
      if (pid > 0) {
        fcntl(fds[0], F_SETFL, O_NONBLOCK);
        mFileJob = std::make_unique<FileJob>();
        mFileJob->pid = pid;
        mFileJob->fd = fds[0];
        mFileJob->completion = std::move(completion);
        return;
      }
      close(fds[0]);
    }
  }
  // No dialog program: a path field drawn over the top of the editor.
  OpenTextEntry(nullptr, DefaultText(), IRECT(4, 4, float(mWidth) - 4, 24), start.c_str(), 0);
  mTextEntry->onEnd = [completion](bool commit, const std::string& text) {
    std::optional<std::string> answer;
    if (commit && !text.empty()) answer = text;
    if (completion) {
      std::string dir = answer ? std::filesystem::path(*answer).parent_path().string() : std::string();
      completion(answer.value_or(""), dir);
    }
  };
}

void IGraphics::PollFileJob() {
  if (!mFileJob || mFileJob->pid <= 0) return;
  char buf[1024];
  for (;;) {
    const ssize_t n = read(mFileJob->fd, buf, sizeof buf);
    if (n > 0 && mFileJob->output.size() < 65536) mFileJob->output.append(buf, size_t(n));
    if (n <= 0) break;
  }
  int status = 0;
  if (waitpid(mFileJob->pid, &status, WNOHANG) != mFileJob->pid) return;
  std::string out = mFileJob->output;
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  const bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && !out.empty();
  FinishFileDialog(ok ? std::optional<std::string>(out) : std::nullopt);
}

void IGraphics::FinishFileDialog(std::optional<std::string> answer) {
  std::unique_ptr<FileJob> job = std::move(mFileJob);
  if (job->fd >= 0) close(job->fd);
  if (job->completion) {
    std::string dir = answer ? std::filesystem::path(*answer).parent_path().string() : std::string();
    job->completion(answer.value_or(""), dir);
  }
}

// --- URLs ---

bool IGraphics::OpenURL(const char* url, const char*, const char*, const char*) {
  // An address starting with '-' would be read as an option by the opener.
  if (!url || !*url || url[0] == '-') return false;
  if (mRecordURLs) {
    mOpenedURLs.push_back(url);
    return true;
  }
  const pid_t pid = OnPath("xdg-open") ? Spawn({"xdg-open", url}) : -1;
  if (pid <= 0) {
    ShowOpenFailure(url, "No program to open it was found (xdg-open).");
    return false;
  }
  mURLJobs.emplace_back(int(pid), url);
  return true;
}

void IGraphics::PollURLJobs() {
  for (size_t i = 0; i < mURLJobs.size();) {
    int status = 0;
    const pid_t done = waitpid(pid_t(mURLJobs[i].first), &status, WNOHANG);
    if (done == 0) {
      ++i;
      continue;
    }
    const std::string url = std::move(mURLJobs[i].second);
    mURLJobs.erase(mURLJobs.begin() + std::ptrdiff_t(i));
    if (done > 0 && !(WIFEXITED(status) && WEXITSTATUS(status) == 0))
      ShowOpenFailure(url, "The program that opens it (xdg-open) reported a failure.");
  }
}

void IGraphics::ShowOpenFailure(const std::string& url, const char* why) {
  ShowMessageBox(("Could not open:\n" + url + "\n" + why).c_str(), "Open", EMsgBoxType::kOK);
}

// The graphics context: construction, size and scale, the control list and
// resources. Drawing, input, pop-up menus and dialogs have files of their own.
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

IGraphics::IGraphics(IEditorDelegate& dlg, int w, int h, int fps, float scale)
    : mDelegate(dlg), mWidth(std::max(w, 1)), mHeight(std::max(h, 1)), mFPS(fps),
      mDrawScale(1.0f), mResourcePath(DefaultResourcePath()) {
  // A non-finite scale keeps 1; otherwise it is clamped to the limits current at construction.
  if (std::isfinite(scale)) mDrawScale = std::clamp(scale, mMinScale, mMaxScale);
  mCanvas.Resize(WindowWidth(), WindowHeight());
}

IGraphics::~IGraphics() {
  if (mFileJob) {
    // The file job's process gets SIGTERM and, like each URL job's process, is queued for
    // ReapChildren.
    if (mFileJob->pid > 0) kill(mFileJob->pid, SIGTERM), Children().push_back(mFileJob->pid);
    if (mFileJob->fd >= 0) close(mFileJob->fd);
  }
  for (const auto& job : mURLJobs) Children().push_back(job.first);
  ReapChildren();
}

// --- size ---

void IGraphics::SetScaleConstraints(float lo, float hi) {
  // Bad limits are ignored; the current scale is only re-clamped by the next Resize.
  if (!std::isfinite(lo) || !std::isfinite(hi) || lo <= 0.0f || hi < lo) return;
  mMinScale = lo;
  mMaxScale = hi;
}

void IGraphics::SetSizeConstraints(int minW, int maxW, int minH, int maxH) {
  // A limit of zero or less leaves that side unconstrained in Resize.
  mMinW = minW, mMaxW = maxW, mMinH = minH, mMaxH = maxH;
}

void IGraphics::Resize(int w, int h, float scale) {
  if (!std::isfinite(scale)) return;
  scale = std::clamp(scale, mMinScale, mMaxScale);
  // With mMinW 400 a width of 300 becomes 400; the floor of 1 keeps the canvas non-empty.
  if (mMinW > 0) w = std::max(w, mMinW);
  if (mMaxW > 0) w = std::min(w, mMaxW);
  if (mMinH > 0) h = std::max(h, mMinH);
  if (mMaxH > 0) h = std::min(h, mMaxH);
  w = std::max(w, 1), h = std::max(h, 1);
  if (w == mWidth && h == mHeight && scale == mDrawScale) return;
  const bool sizeChanged = w != mWidth || h != mHeight;
  mWidth = w, mHeight = h, mDrawScale = scale;
  // The scaled cache empties before controls rescale; bitmaps swap before OnRescale so controls
  // see the new ones, and OnResize runs only on a size change.
  mScaledCache.clear();
  mCanvas.Resize(WindowWidth(), WindowHeight());
  for (auto& c : mControls) {
    RescaleBitmaps(*c);
    c->OnRescale();
    if (sizeChanged) c->OnResize();
  }
  // The resizer always gets OnResize, so it re-anchors even on a scale-only change.
  if (mCornerResizer) {
    RescaleBitmaps(*mCornerResizer);
    mCornerResizer->OnRescale();
    mCornerResizer->OnResize();
  }
  HideTooltip();
  SetAllControlsDirty();
  if (mWindow) mWindow->WindowResize(WindowWidth(), WindowHeight());
}

void IGraphics::RescaleBitmaps(IControl& c) {
  if (auto* b = dynamic_cast<IBitmapBase*>(&c)) b->RescaleBitmap(*this);
}

// --- controls ---

IControl* IGraphics::AttachControl(IControl* control, int tag, const char* group) {
  // Owned at once, so a control refused for a duplicate tag is deleted; the caller must not use it
  // after a null return.
  std::unique_ptr<IControl> owned(control);
  if (!control) return nullptr;
  if (tag != kNoTag && GetControlWithTag(tag)) return nullptr;
  // Set first because GetParam reaches the delegate through it; the value is in place before
  // OnAttached runs.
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
  // Everything that may point at a control is cleared before the controls are destroyed.
  ReleaseCapture();
  mCapture = mMouseOver = nullptr;
  CloseMenus(nullptr);
  mTextEntry.reset();
  mControls.clear();
  mCornerResizer.reset();
  SetAllControlsDirty();
}

void IGraphics::AttachCornerResizer(ICornerResizerControl* control, EUIResizerMode mode, bool layoutOnResize) {
  // Pointers to the old resizer are cleared before reset deletes it; a null control just removes
  // it.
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
  // A non-empty environment variable wins; else two levels up from the loaded module into
  // Resources, e.g. <bundle>/Contents/MacOS/lib gives <bundle>/Contents/Resources.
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
  // Rejects null, empty, leading-dot names and any slash or backslash, keeping the name one entry
  // of the resource directory.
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
  // Absolute paths are used as given; relative names must pass the name check. A repeated ID
  // replaces the earlier font.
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
  // Unknown or null IDs fall back to Roboto-Regular, then the first font in ID order, then null.
  auto def = mFonts.find("Roboto-Regular");
  if (def != mFonts.end()) return def->second.get();
  return mFonts.empty() ? nullptr : mFonts.begin()->second.get();
}

std::shared_ptr<const BitmapData> IGraphics::LoadBitmapData(const std::string& name, int scale) {
  const auto key = std::make_pair(name, scale);
  if (auto it = mBitmapCache.find(key); it != mBitmapCache.end()) return it->second;
  std::shared_ptr<const BitmapData> data = LoadImageFile(mResourcePath + "/" + ResourceFileName(name, scale), scale);
  // Failures are not cached, so a missing file is retried on each request.
  if (data) mBitmapCache[key] = data;
  return data;
}

IBitmap IGraphics::LoadBitmap(const char* name, int nStates, bool framesAreHorizontal, int targetScale) {
  if (!SafeResourceName(name)) return IBitmap();
  // Scales above 2 become 2, zero or less the preferred scale; the other density is tried next,
  // and a failure still returns the name for a later retry.
  const int want = targetScale > 0 ? std::min(targetScale, 2) : PreferredBitmapScale();
  auto data = LoadBitmapData(name, want);
  if (!data) data = LoadBitmapData(name, want == 2 ? 1 : 2);
  if (!data) return IBitmap(nullptr, nStates, framesAreHorizontal, name);
  return IBitmap(data, nStates, framesAreHorizontal, name);
}

IBitmap IGraphics::GetScaledBitmap(const IBitmap& bitmap) {
  // An unnamed bitmap, or one whose reload fails, stays unchanged.
  if (bitmap.GetResourceName().empty()) return bitmap;
  IBitmap scaled = LoadBitmap(bitmap.GetResourceName().c_str(), bitmap.N(), bitmap.GetFramesAreHorizontal());
  return scaled.IsValid() ? scaled : bitmap;
}

// The editor's drawing context: owns the controls, the special controls
// (corner resizer, text entry, pop-up menus, message boxes, tooltips), the
// loaded fonts and bitmaps and the RGBA canvas the editor is drawn into.
//
// Coordinates: controls live in design points (the editor's size at scale
// 1). Events arrive in window pixels and are divided by the draw scale; the
// canvas is Width() x Height() design points times the draw scale.
//
// Back ends: without a window (the default) the context only renders to its
// canvas; a window back end (IGraphicsWindow) presents the canvas, forwards
// input and is told when the window must change size.
//
// Threads: everything runs on the main thread (the host's UI thread). The
// context belongs to the editor delegate that created it (see editor_host.h).
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "canvas.h"
#include "font.h"
#include "ibitmap.h"
#include "icontrol.h"
#include "igraphics_types.h"
#include "ipopupmenu.h"

class IEditorDelegate;

enum class EMsgBoxType { kOK = 0, kOKCancel = 1, kYesNo = 2, kYesNoCancel = 3 };
enum class EMsgBoxResult { kNoResult = 0, kOK = 1, kCancel = 2, kYes = 3, kNo = 4 };
enum class EFileAction { kOpen = 0, kSave = 1 };

// Keys the text entry understands. Characters come as their code points
// (up to U+10FFFF), so the layer's own keys lie above every one of them: no
// character typed can be taken for Return or Backspace.
enum EVirtualKey : int {
  kVK_BACK = 0x200001, kVK_DELETE, kVK_LEFT, kVK_RIGHT, kVK_HOME, kVK_END, kVK_RETURN, kVK_ESCAPE,
  kVK_UP, kVK_DOWN, kVK_TAB
};
inline constexpr int kMaxCodePoint = 0x10FFFF;

// A window presenting the context (implemented by the window back end).
class IGraphicsWindow {
 public:
  virtual ~IGraphicsWindow() = default;
  // The editor's window must become w x h pixels.
  virtual void WindowResize(int wPx, int hPx) = 0;
  // Something became dirty: present soon.
  virtual void RequestRedraw() {}
  // Hide or show the pointer over the editor; with lock, showing puts it
  // back where it was hidden.
  virtual void HideCursor(bool hide, bool lock) {}
};

using IFileDialogCompletion = std::function<void(const std::string& file, const std::string& path)>;
using IMsgBoxCompletion = std::function<void(EMsgBoxResult)>;

class IGraphics {
 public:
  IGraphics(IEditorDelegate& dlg, int w, int h, int fps = 60, float scale = 1.0f);
  ~IGraphics();
  IGraphics(const IGraphics&) = delete;
  IGraphics& operator=(const IGraphics&) = delete;

  IEditorDelegate* GetDelegate() const { return &mDelegate; }
  void SetBundleID(const char* id) { mBundleID = id ? id : ""; }
  void SetAppGroupID(const char* id) { mAppGroupID = id ? id : ""; }
  void SetSharedResourcesSubPath(const char* p) { mSharedSubPath = p ? p : ""; }
  const std::string& GetBundleID() const { return mBundleID; }
  const std::string& GetAppGroupID() const { return mAppGroupID; }
  const std::string& GetSharedResourcesSubPath() const { return mSharedSubPath; }

  // --- size and scale ---
  int Width() const { return mWidth; }    // design points
  int Height() const { return mHeight; }  // design points
  float GetDrawScale() const { return mDrawScale; }
  int WindowWidth() const { return int(std::lround(mWidth * mDrawScale)); }
  int WindowHeight() const { return int(std::lround(mHeight * mDrawScale)); }
  int FPS() const { return mFPS; }
  IRECT GetBounds() const { return IRECT(0, 0, float(mWidth), float(mHeight)); }
  void SetScaleConstraints(float lo, float hi);
  float GetMinScale() const { return mMinScale; }
  float GetMaxScale() const { return mMaxScale; }
  // Size limits in design points for the Size resizer mode (0: none).
  void SetSizeConstraints(int minW, int maxW, int minH, int maxH);
  // Changes the design size and the draw scale (the scale clamped to the
  // scale constraints, a non-finite scale ignored). An unchanged size and
  // scale does nothing. Controls holding a bitmap (IBitmapBase) take it at
  // the new scale, then get OnRescale/OnResize; everything redraws and the
  // window back end is asked for the new window size.
  void Resize(int w, int h, float scale);
  EUIResizerMode GetResizerMode() const { return mResizerMode; }
  void SetResizerMode(EUIResizerMode m) { mResizerMode = m; }
  bool GetResizingInProcess() const { return mResizingInProcess; }
  void SetResizingInProcess(bool on) { mResizingInProcess = on; }

  // --- controls (the context owns them) ---
  // Appends a control; refuses (deletes it, returns null) a tag other than
  // -1 that is already taken.
  IControl* AttachControl(IControl* control, int tag = kNoTag, const char* group = "");
  int NControls() const { return int(mControls.size()); }
  IControl* GetControl(int idx) const { return idx >= 0 && idx < NControls() ? mControls[idx].get() : nullptr; }
  IControl* GetControlWithTag(int tag) const;
  int GetControlIdx(const IControl* c) const;
  void RemoveAllControls();
  void AttachCornerResizer(ICornerResizerControl* control, EUIResizerMode mode = EUIResizerMode::Scale,
                           bool layoutOnResize = false);
  ICornerResizerControl* GetCornerResizer() const { return mCornerResizer.get(); }
  void AttachTextEntryControl() { mTextEntryAttached = true; }
  void AttachPopupMenuControl(const IText& text = DefaultText(), const IRECT& bounds = IRECT());
  bool PlatformSupportsMultiTouch() const { return false; }
  void EnableMultiTouch(bool on) { mMultiTouch = on; }
  bool MultiTouchEnabled() const { return mMultiTouch; }
  void EnableMouseOver(bool on) { mMouseOverEnabled = on; }
  bool MouseOverEnabled() const { return mMouseOverEnabled; }
  void EnableTooltips(bool on);
  bool TooltipsEnabled() const { return mTooltipsEnabled; }
  // A parameter changed outside the editor: every control linked to it
  // takes the normalised value and redraws.
  void SetControlValuesFromDelegate(int paramIdx, double normalized);
  void SetAllControlsDirty();

  // --- resources ---
  // Folder that holds the bitmaps and fonts: $Q5_RESOURCE_DIR when set,
  // else "Resources" beside the folder of the module that holds this code.
  static std::string DefaultResourcePath();
  void SetResourcePath(const std::string& dir) { mResourcePath = dir; }
  const std::string& GetResourcePath() const { return mResourcePath; }
  // Registers a font file of the resource folder (or an absolute path)
  // under an identifier; false when it cannot be read.
  bool LoadFont(const char* fontID, const char* fileName);
  bool HasFont(const char* fontID) const { return fontID && mFonts.count(fontID) > 0; }
  // Loads "name" ("name@2x.png" at draw scales above 1, or targetScale 2);
  // an invalid bitmap when neither file exists or decodes.
  IBitmap LoadBitmap(const char* name, int nStates = 1, bool framesAreHorizontal = false, int targetScale = 0);
  // The same resource at the current draw scale.
  IBitmap GetScaledBitmap(const IBitmap& bitmap);

  // --- drawing, in design points (used by controls' Draw) ---
  // frame is 1-based; out-of-range frames are clamped.
  void DrawBitmap(const IBitmap& bitmap, const IRECT& dest, int frame = 1, const IBlend* blend = nullptr);
  // Draws the part of the bitmap at source offset (srcX, srcY) points that
  // fits dest, unscaled: the bitmap lies with its origin at dest's top-left
  // minus the offset. The part's edges are cut at whole canvas pixels and
  // the source follows the same cut, so the pixels drawn are those a draw
  // of the whole bitmap puts there (no resampling between rows).
  void DrawBitmap(const IBitmap& bitmap, const IRECT& dest, float srcX, float srcY, const IBlend* blend);
  void FillRect(const IColor& color, const IRECT& r, const IBlend* blend = nullptr);
  void FillRoundRect(const IColor& color, const IRECT& r, float cornerRadius, const IBlend* blend = nullptr);
  void DrawRect(const IColor& color, const IRECT& r, const IBlend* blend = nullptr, float thickness = 1.0f);
  // Text in the style's font, size, colour and alignment inside bounds (not
  // clipped to them). Unknown fonts fall back to the default font.
  void DrawText(const IText& text, const char* str, const IRECT& bounds, const IBlend* blend = nullptr);
  // Width of str in points; bounds receives the box DrawText would fill.
  float MeasureText(const IText& text, const char* str, IRECT& bounds) const;
  // Ascent of the style's font in points (from the box top to the baseline).
  float GetTextAscent(const IText& text) const;

  // --- frames ---
  // True when something needs drawing; rect receives the region (points).
  bool IsDirty(IRECT& rect) const;
  // Redraws the dirty regions into the canvas; true when anything was
  // drawn. Nothing changed: nothing is drawn.
  bool Draw();
  // The regions the last Draw redrew, in canvas pixels (whole pixels, not
  // overlapping): what a window back end needs to present.
  const std::vector<IRECT>& GetDrawnRects() const { return mDrawnRects; }
  const Canvas& GetCanvas() const { return mCanvas; }
  // Redraws everything and writes the canvas as PNG.
  bool SaveSnapshot(const std::string& path);
  void SetWindow(IGraphicsWindow* window) { mWindow = window; }

  // --- input in window pixels ---
  void OnMouseDown(float x, float y, const IMouseMod& mod);
  void OnMouseUp(float x, float y, const IMouseMod& mod);
  void OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& mod);
  void OnMouseDblClick(float x, float y, const IMouseMod& mod);
  void OnMouseMove(float x, float y, const IMouseMod& mod);  // no button held
  void OnMouseOut();
  void OnMouseWheel(float x, float y, const IMouseMod& mod, float d);
  bool OnDrop(const char* path, float x, float y);
  // A key for the text entry or an open menu or message box; false when
  // nothing took it. A message box answers Return with its first button
  // (OK, Yes) and Escape with its last (OK alone, else No or Cancel); like
  // an open menu it keeps every key while it is open. With Ctrl, Alt or
  // Super held a key types nothing: a text field takes Ctrl+A (select all)
  // and its editing keys, and leaves the others to the host.
  bool OnKeyDown(int key, const IMouseMod& mod = IMouseMod());
  // True while a text field, a menu or a message box is open: only then
  // does the editor want the keyboard; other keys belong to the host.
  bool WantsKeyboard() const { return IsTextEntryShowing() || IsPopupMenuShowing() || IsMessageBoxShowing(); }
  // True between a press on a control and its release.
  bool HasCapture() const { return mCapture != nullptr; }
  // The release of a press never arrived (the window lost the mouse, the
  // editor closes): the captured control gets its OnMouseUp at the last
  // known point, and the host gesture ends.
  void ReleaseCapture();
  // Time passes (tooltips, background file dialogs); call from the timer.
  void OnTimer(double elapsedMs);

  // --- platform services ---
  // Opens the layer's menu for control over bounds; the answer comes later
  // through control.OnPopupMenuSelection with the (sub)menu that holds the
  // chosen item, or null when dismissed. The menu must outlive the answer.
  void CreatePopupMenu(IControl& control, IPopupMenu& menu, const IRECT& bounds, int valIdx = 0);
  bool IsPopupMenuShowing() const { return !mMenuPanels.empty(); }
  // A one-line text field over bounds; Return commits (control's
  // OnTextEntryCompletion), Escape or a click elsewhere cancels. The text
  // is clipped to the field, which scrolls to keep the caret in view.
  void CreateTextEntry(IControl& control, const IText& text, const IRECT& bounds, const char* str, int valIdx = 0);
  // A text field is open: one of CreateTextEntry, or a file prompt's.
  bool IsTextEntryShowing() const { return mTextEntry != nullptr || PromptField() != nullptr; }
  // Menu of display texts for list parameters, else a text field with the
  // current display text.
  void PromptUserInput(IControl& control, const IRECT& bounds, int valIdx = 0);
  // A message box drawn inside the editor over a dim of the whole editor;
  // the completion gets the answer. A box already open is answered Cancel.
  void ShowMessageBox(const char* text, const char* caption, EMsgBoxType type,
                      IMsgBoxCompletion completion = nullptr);
  bool IsMessageBoxShowing() const { return mMsgBox != nullptr; }
  // Asks for a file, under the caption title ("Open file" / "Save file"
  // when null). With a scripted answer the result is immediate; else a
  // dialog program (zenity, kdialog) runs in the background, or a prompt
  // box with a name field and OK / Cancel is drawn in the editor: there a
  // name alone means a file in the folder path, "~/..." one in the home
  // folder, a file to open that is not there under the typed name is looked
  // for with the extension ext, and an empty name or a folder is refused
  // with a message. For a save, a name given in file is the name a dialog
  // program offers. file and path are written when the answer comes only if
  // no completion is given and the answer is immediate; otherwise the
  // completion receives them (file "" on cancel).
  void PromptForFile(std::string& file, std::string& path, EFileAction action, const char* ext,
                     IFileDialogCompletion completion = nullptr, const char* title = nullptr);
  // Opens a web address or a local path with xdg-open (no shell involved).
  // When there is no opener, or it ends with a failure (noticed on a later
  // timer tick), a message box names what could not be opened.
  bool OpenURL(const char* url, const char* msgWindowTitle = nullptr, const char* confirmMsg = nullptr,
               const char* errMsg = nullptr);
  // Hides the pointer (for dragging values); with lock it comes back where
  // it was hidden.
  void HideMouseCursor(bool hide = true, bool lock = true) {
    if (hide == mCursorHidden) return;
    mCursorHidden = hide;
    if (mWindow) mWindow->HideCursor(hide, lock);
  }
  bool IsCursorHidden() const { return mCursorHidden; }

  // --- test hooks ---
  struct OpenMenuInfo {
    const IPopupMenu* menu;
    IRECT rect;  // points
  };
  // The open menu panels, root first.
  std::vector<OpenMenuInfo> GetOpenMenus() const;
  // Chooses in the open menu by item indices (root, then submenus); false
  // when the path does not lead to an enabled item.
  bool ChooseMenuItem(const std::vector<int>& path);
  void DismissMenu();
  // The open text field's current text (a file prompt's when one is open);
  // commit or cancel it as Return and Escape would.
  std::string GetTextEntryText() const;
  void CommitTextEntry();
  void CancelTextEntry();
  // The message box's text and caption, its buttons (points, in order),
  // and an answer for it.
  std::string GetMessageBoxText() const;
  std::string GetMessageBoxCaption() const;
  std::vector<IRECT> GetMessageBoxButtons() const;
  // Its text in the lines the box draws (wrapped to the box's width).
  std::vector<std::string> GetMessageBoxLines() const;
  void AnswerMessageBox(EMsgBoxResult result);
  // Queues answers for file dialogs: a path, or nullopt for a cancel.
  void ScriptFileDialog(std::optional<std::string> answer) { mScriptedFiles.push_back(std::move(answer)); }
  // Never run dialog programs (a path field is drawn instead).
  void SetUseDialogPrograms(bool on) { mUseDialogPrograms = on; }
  // Record URLs instead of starting the opener.
  void SetRecordURLs(bool on) { mRecordURLs = on; }
  const std::vector<std::string>& GetOpenedURLs() const { return mOpenedURLs; }
  // The tooltip currently shown ("" none).
  const std::string& GetShownTooltip() const { return mShownTooltip; }

 private:
  friend class IControl;
  struct MenuPanel;
  struct TextEntry;
  struct MsgBox;
  struct FileJob;

  IControl* HitTest(float x, float y) const;  // points
  void RescaleBitmaps(IControl& c);
  static constexpr size_t kMaxDirtyRects = 24;
  // The source part (sx, sy, sw, sh; pixels of d) sampled to dw x dh pixels,
  // made once per draw scale; null when no scaling is needed.
  const BitmapData* ScaledPart(const BitmapData& d, float sx, float sy, float sw, float sh, int dw, int dh);
  struct ScaledKey {
    const BitmapData* data;
    float sx, sy, sw, sh;
    int dw, dh;
    bool operator<(const ScaledKey& o) const {
      return std::tie(data, sx, sy, sw, sh, dw, dh) < std::tie(o.data, o.sx, o.sy, o.sw, o.sh, o.dw, o.dh);
    }
  };
  void CollectDirtyRects(std::vector<IRECT>& out) const;
  void MarkDirty(const IRECT& r) { mExtraDirty = mExtraDirty.Union(r); }
  // Host gestures: while a press on a control lasts, the values it sends
  // form one gesture per parameter (begin at the first value, end at the
  // release).
  bool InGesture(const IControl* c) const { return c && c == mGestureOwner; }
  void AddToGesture(int paramIdx);
  void EndGestures();
  void FinishResizeDrag(float x, float y);
  const Font* FindFont(const char* id) const;
  std::shared_ptr<const BitmapData> LoadBitmapData(const std::string& name, int scale);
  int PreferredBitmapScale() const { return mDrawScale > 1.0f ? 2 : 1; }

  // menus
  void OpenSubmenu(size_t panelIdx, int item);
  // dismissOutside false: a point outside every panel leaves the menu open.
  bool MenuMouseDown(float x, float y, bool dismissOutside = true);
  void MenuMouseMove(float x, float y);
  void CloseMenus(IPopupMenu* chosen);
  void LayoutPanel(MenuPanel& p, const IRECT& anchor, bool beside);
  float MenuItemHeight(const IPopupMenu::Item& item) const;
  void DrawMenus();
  // Overlays (menus, text fields, message boxes, tooltips) are drawn over
  // every redrawn region, clipped to it and to their own rectangle, so any
  // sequence of partial redraws leaves what a redraw of everything leaves.
  // ClipTo: the region being redrawn and r (points); ClipToRegion: the
  // region alone; InRegion: r reaches into the region (else an overlay
  // there has nothing to draw).
  void ClipTo(const IRECT& r);
  bool InRegion(const IRECT& r) const;
  void ClipToRegion() { mCanvas.SetClip(mRegionPx); }
  // text fields, message boxes, tooltips
  std::unique_ptr<TextEntry> MakeField(const IText& text, const IRECT& rect, const char* str);
  void KeepCaretInView(TextEntry& te);
  bool FieldKey(TextEntry& te, int key, const IMouseMod& mod);
  void FieldClick(TextEntry& te, float x);
  void DrawField(const TextEntry& te);
  TextEntry* PromptField() const;
  void EndTextEntry(bool commit);
  void DrawTextEntry();
  void OpenMessageBox(std::unique_ptr<MsgBox> box);
  void LayoutMessageBox(MsgBox& box);
  void DrawMessageBox();
  bool MsgBoxMouseDown(float x, float y);
  // The button under the point lights (none outside every button).
  void MsgBoxHover(float x, float y);
  // A menu or box now covers the pointer: the control under it is left.
  void LeaveHover();
  void DrawTooltip();
  void HideTooltip();
  void PollFileJob();
  void FinishFileDialog(std::optional<std::string> answer);
  void PollURLJobs();
  void ShowOpenFailure(const std::string& url, const char* why);

  IEditorDelegate& mDelegate;
  int mWidth, mHeight, mFPS;
  float mDrawScale;
  float mMinScale = 0.5f, mMaxScale = 3.0f;
  int mMinW = 0, mMaxW = 0, mMinH = 0, mMaxH = 0;
  EUIResizerMode mResizerMode = EUIResizerMode::Scale;
  bool mResizingInProcess = false;
  bool mLayoutOnResize = false;
  std::string mBundleID, mAppGroupID, mSharedSubPath, mResourcePath;

  std::vector<std::unique_ptr<IControl>> mControls;
  std::unique_ptr<ICornerResizerControl> mCornerResizer;
  IControl* mCapture = nullptr;
  IControl* mGestureOwner = nullptr;
  std::vector<int> mGestureParams;
  // A menu opened by the press that is still held: a drag to an entry and
  // the release there choose it.
  bool mMenuFromPress = false, mMenuDragged = false;
  float mMenuPressX = 0, mMenuPressY = 0;
  IControl* mMouseOver = nullptr;
  float mLastX = 0, mLastY = 0;  // points
  bool mTextEntryAttached = false;
  bool mPopupAttached = false;
  IText mMenuText = DefaultText();
  bool mMultiTouch = false;
  bool mMouseOverEnabled = false;
  bool mTooltipsEnabled = false;
  bool mCursorHidden = false;

  std::map<std::string, std::shared_ptr<Font>> mFonts;
  std::map<std::pair<std::string, int>, std::shared_ptr<const BitmapData>> mBitmapCache;
  std::map<ScaledKey, std::shared_ptr<const BitmapData>> mScaledCache;  // emptied on rescale

  Canvas mCanvas;
  IRECT mRegionPx;  // the region Draw is redrawing, canvas pixels
  IRECT mExtraDirty;
  bool mFullRedraw = true;
  std::vector<IRECT> mDrawnRects;  // pixels
  IGraphicsWindow* mWindow = nullptr;

  std::vector<std::unique_ptr<MenuPanel>> mMenuPanels;
  IControl* mMenuControl = nullptr;
  int mMenuValIdx = 0;
  std::unique_ptr<IPopupMenu> mPromptMenu;
  std::unique_ptr<TextEntry> mTextEntry;
  std::unique_ptr<MsgBox> mMsgBox;
  std::unique_ptr<FileJob> mFileJob;
  std::deque<std::optional<std::string>> mScriptedFiles;
  bool mUseDialogPrograms = true;
  bool mRecordURLs = false;
  std::vector<std::string> mOpenedURLs;
  std::vector<std::pair<int, std::string>> mURLJobs;  // opener pid, what it opens
  double mHoverMs = 0.0;
  std::string mShownTooltip;
  IRECT mTooltipRect;
};

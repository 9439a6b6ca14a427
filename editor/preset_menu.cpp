/*
 * Implements the preset bar, along with the helpers that shorten names, build save names and vet
 * dropped files. A click on the name rescans the presets, and then BuildMenu rebuilds the popup
 * from the store, recording which item or submenu maps to which factory or user preset;
 * OnPopupMenuSelection reads those maps back. Presets in memory are recalled through slot 0 while
 * the store's subset flag is raised. File work sets mChosenFile, clears mChosenFileOK and sends a
 * command code for the plug-in to act on. mCurrentIdx is a position in the factory-then-user list
 * and is clamped wherever the lists may have changed.
 */
#include "preset_menu.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "igraphics.h"
#include "plugin_base.h"
#include "preset_store.h"
#include "text_styles.h"

namespace {

// Item 0 of the main menu, which does nothing when chosen.
constexpr const char* kMenuHeading = ">> Preset menu <<";

// Byte offsets at which the UTF-8 characters of s start, followed by
// s.size(); empty when s is not valid UTF-8.
std::vector<size_t> CharacterStarts(const std::string& s) {
  std::vector<size_t> starts;
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // The lead byte's high bits give the length of the sequence, from one to four bytes; any other
    // lead byte makes len 0 and rejects the string.
    const size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (len == 0 || i + len > s.size()) return {};
    for (size_t k = 1; k < len; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return {};
    starts.push_back(i);
    i += len;
  }
  // The closing s.size() lets a caller take the end of character k as starts[k + 1]. For example,
  // an "é" of two bytes followed by "a" gives {0, 2, 3}.
  starts.push_back(s.size());
  return starts;
}

bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The folder of path with no "." or ".." parts and no trailing separator.
// A ".." after a link leads to the parent of the link's target, so where
// the tidied path would name another folder the real path is taken.
std::string TidyFolderOf(const std::string& path) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(path).parent_path();
  fs::path tidy = dir.lexically_normal();
  // Removes the empty last part that lexically_normal leaves after a trailing separator, so that
  // "a/b/" becomes "a/b".
  if (!tidy.has_filename() && tidy.has_relative_path()) tidy = tidy.parent_path();
  std::error_code ec;
  // When the check itself fails, ec is set and equivalent returns false, so the real path is
  // tried; if that fails too, the tidied path is kept.
  if (!fs::equivalent(tidy, dir, ec)) {
    const fs::path real = fs::canonical(dir, ec);
    if (!ec) return real.string();
  }
  return tidy.string();
}

}  // namespace

void ShortenName(std::string& out, const char* in, int maxLen) {
  const std::string name = in ? in : "";
  std::vector<size_t> starts = CharacterStarts(name);
  // Each byte offset becomes a start, so count equals the byte count.
  if (starts.empty() && !name.empty()) {  // not UTF-8: bytes are the characters
    for (size_t i = 0; i <= name.size(); ++i) starts.push_back(i);
  }
  const int count = starts.empty() ? 0 : int(starts.size()) - 1;
  // Names shorter than maxLen, and every name when maxLen is below 7, are copied as they are,
  // because the " ... " and at least one character on each side need seven.
  if (maxLen < 7 || count == 0 || count < maxLen) {
    out = name;
    return;
  }
  const int half = maxLen / 2;
  // Example: for maxLen 20, half is 10, head is 8 and tail is 7. A 25-character name becomes its
  // first 8 characters, " ... " and its last 7, which makes 20 in all.
  const int head = half - 2, tail = maxLen - half - 3;
  out = name.substr(0, starts[size_t(head)]) + " ... " + name.substr(starts[size_t(count - tail)]);
}

std::string PresetFileName(const char* presetName, const std::string& extension) {
  std::string name = presetName ? presetName : "";
  for (char& c : name)
    if (c == '/') c = '-';
    else if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  // find_first_not_of returns npos when the name is only dots and blanks; the min turns this into
  // the full size, so everything is erased and "Preset" is used. For example, "..My Mix " becomes
  // "My Mix".
  name.erase(0, std::min(name.find_first_not_of(". "), name.size()));
  while (!name.empty() && name.back() == ' ') name.pop_back();
  if (name.empty()) name = "Preset";
  return extension.empty() ? name : name + "." + extension;
}

bool DroppedPresetFileAcceptable(const char* path, std::string* reason) {
  auto refuse = [&](const char* why) {
    if (reason) *reason = why;
    return false;
  };
  if (!path || !*path) return refuse("no file was given");
  // The null and empty checks come first, so strlen never sees a null pointer.
  if (std::strlen(path) > kMaxPresetPathLength) return refuse("the path is too long");
  struct stat st {};
  // stat follows links, so a link to a regular file passes and the size checked is that of the
  // target.
  if (::stat(path, &st) != 0) return refuse("the file cannot be found");
  if (!S_ISREG(st.st_mode)) return refuse("it is not a regular file");
  if (st.st_size > kMaxDroppedPresetBytes) return refuse("the file is too large for a preset");
  return true;
}

template <int N>
IBPresetMenuNewOV<N>::IBPresetMenuNewOV(IEditorDelegate* plug, const IRECT& bounds, const IRECT& nameRect, int prevX,
                                        int prevY, IRECT textRect, IText text, const IBitmap& prevBitmap, int nextX,
                                        int nextY, const IBitmap& nextBitmap, std::span<const char* const> groupNames,
                                        int cmdLoad, int cmdSave, int cmdSaveDefault, int cmdRescan,
                                        int cmdAfterReset, int cmdAfterLoad, PresetContainer* presetStore,
                                        const std::string* presetFolder, const char* extension, const char*,
                                        int maxNameLength, bool highlight, bool showArrows, bool loadUserFromFile)
    : IControl(bounds),
      mPlug(plug),
      mPresetStore(presetStore),
      mNameRECT(nameRect),
      mTextRECT(textRect),
      mPrevRECT(float(prevX), float(prevY), float(prevX) + prevBitmap.FW(), float(prevY) + prevBitmap.FH()),
      mNextRECT(float(nextX), float(nextY), float(nextX) + nextBitmap.FW(), float(nextY) + nextBitmap.FH()),
      mPrevBitmap(prevBitmap),
      mNextBitmap(nextBitmap),
      mCmdLoad(cmdLoad),
      mCmdSave(cmdSave),
      mCmdSaveDefault(cmdSaveDefault),
      mCmdRescan(cmdRescan),
      mCmdAfterReset(cmdAfterReset),
      mCmdAfterLoad(cmdAfterLoad),
      mExtension(extension ? extension : ""),
      mMaxNameLength(maxNameLength),
      mHighlight(highlight),
      mShowArrows(showArrows),
      mLoadUserFromFile(loadUserFromFile),
      mHoverColor(kHoverColor) {
  SetText(text);
  SetMouseDblAsSingleClick(true);
  // Group names beyond the span, and null entries, become empty labels, so every one of the N
  // slots holds a valid string.
  for (size_t g = 0; g < mGroupNames.size(); ++g) mGroupNames[g] = g < groupNames.size() && groupNames[g] ? groupNames[g] : "";
  // Both folders start at the given data path; with no path they stay empty.
  if (presetFolder) mPresetFolder = mUserFolder = *presetFolder;
}

template <int N>
IBPresetMenuNewOV<N>::~IBPresetMenuNewOV() = default;

template <int N>
int IBPresetMenuNewOV<N>::NumFactory() const {
  return mPresetStore ? int(mPresetStore->mFactoryPresets.size()) : 0;
}

template <int N>
int IBPresetMenuNewOV<N>::NumUser() const {
  return mPresetStore ? int(mPresetStore->mUserPresets.size()) : 0;
}

template <int N>
void IBPresetMenuNewOV<N>::ClampCurrentIdx() {
  const int n = NumFactory() + NumUser();
  // With n presets the range is 0..n-1; with none, the lower bound becomes -1, so clamp(x, -1, -1)
  // gives -1.
  mCurrentIdx = std::clamp(mCurrentIdx, n > 0 ? 0 : -1, n - 1);
}

template <int N>
void IBPresetMenuNewOV<N>::Send(int code) {
  // Negative codes stand for commands that are not configured and are dropped here. A sample
  // offset of -1 marks the change as not tied to audio timing.
  if (code >= 0 && mPlug) mPlug->OnParamChange(code, EParamSource::kUI, -1);
}

template <int N>
void IBPresetMenuNewOV<N>::OnMouseDown(float x, float y, const IMouseMod&) {
  mPrevPressed = mNextPressed = false;
  if (mNameRECT.Contains(x, y)) {
    // The rescan must finish before the menu is built, so the menu lists the user presets as they
    // are on disk now.
    Send(mCmdRescan);
    // The user list may have shrunk: no position beyond it survives.
    ClampCurrentIdx();
    SetDirty(false);
    BuildMenu();
    SetDirty(false);
    return;
  }
  if (!mShowArrows) return;
  // Arrow hits are tested only when the name was missed, so a point inside both belongs to the
  // name.
  if (mPrevRECT.Contains(x, y)) Step(false);
  else if (mNextRECT.Contains(x, y)) Step(true);
}

template <int N>
void IBPresetMenuNewOV<N>::OnMouseUp(float, float, const IMouseMod&) {
  mPrevPressed = mNextPressed = false;
  SetDirty(false);
}

template <int N>
void IBPresetMenuNewOV<N>::OnMouseOver(float x, float y, const IMouseMod& mod) {
  IControl::OnMouseOver(x, y, mod);
  mHoverName = mNameRECT.Contains(x, y);
  mHoverPrev = mShowArrows && mPrevRECT.Contains(x, y);
  mHoverNext = mShowArrows && mNextRECT.Contains(x, y);
  SetDirty(false);
}

template <int N>
void IBPresetMenuNewOV<N>::OnMouseOut() {
  IControl::OnMouseOut();
  mHoverName = mHoverPrev = mHoverNext = mPrevPressed = mNextPressed = false;
  SetDirty(false);
}

template <int N>
void IBPresetMenuNewOV<N>::Step(bool forward) {
  const int f = NumFactory(), n = f + NumUser();
  // Clamps a stale or -1 position into the lists. With both lists empty, c is -1 and both branches
  // leave mCurrentIdx at -1.
  const int c = std::min(std::max(mCurrentIdx, 0), n - 1);
  if (!forward) {
    if (c <= 0) {
      // Already at the first preset: no preset is recalled.
      mCurrentIdx = n > 0 ? 0 : -1;
    } else {
      mCurrentIdx = c - 1;
      // Example: with 3 factory and 2 user presets, stepping back from position 3 (user 0) sets
      // position 2 and recalls factory preset 2.
      if (c - 1 < f) RecallFactory(c - 1);
      else RecallUser(c - 1 - f);
    }
    // The pressed frame stays until OnMouseUp or OnMouseOut clears it.
    mPrevPressed = true;
  } else {
    if (c + 1 >= n) {
      // At the last preset, or past it, stepping forward recalls nothing. For example, with 5
      // presets at position 4, c + 1 is 5, so the position stays at 4.
      mCurrentIdx = n - 1;
    } else {
      mCurrentIdx = c + 1;
      if (c + 1 < f) RecallFactory(c + 1);
      else RecallUser(c + 1 - f);
    }
    mNextPressed = true;
  }
  SetDirty(false);
}

template <int N>
void IBPresetMenuNewOV<N>::RecallPreset(const IPreset& preset) {
  if (!mPlug || !mPresetStore) return;
  // The flag is raised only while slot 0 is restored and is lowered before the after-load command
  // goes out.
  mPresetStore->mRecallSubsetOnly = true;
  CopyPresetToSlot(*mPlug, preset, 0);
  // Copying the preset into slot 0 and restoring that slot is the one path by which a preset
  // object reaches the parameters.
  mPlug->RestorePreset(0);
  mPlug->InformHostOfPresetChange();
  mPresetStore->mRecallSubsetOnly = false;
  Send(mCmdAfterLoad);
}

template <int N>
void IBPresetMenuNewOV<N>::RecallFactory(int idx) {
  if (idx >= 0 && idx < NumFactory()) RecallPreset(*mPresetStore->mFactoryPresets[size_t(idx)]);
}

template <int N>
void IBPresetMenuNewOV<N>::RecallUser(int idx) {
  if (idx < 0 || idx >= NumUser()) return;
  if (!mLoadUserFromFile) {
    RecallPreset(*mPresetStore->mUserPresets[size_t(idx)]);
    return;
  }
  // The file the scan found, never a path made from the name inside it.
  if (size_t(idx) >= mPresetStore->mUserPresetPaths.size()) return;
  // mChosenFile must be set before the load command, because the plug-in reads the path from it.
  mChosenFile = mPresetStore->mUserPresetPaths[size_t(idx)];
  mPresetStore->mRecallSubsetOnly = true;
  Send(mCmdLoad);
  mPresetStore->mRecallSubsetOnly = false;
  Send(mCmdAfterLoad);
}

template <int N>
void IBPresetMenuNewOV<N>::BuildMenu() {
  // Clearing deletes the submenus: forget them before anything can be
  // matched against a stale pointer.
  mMenu.Clear(true);
  // The pointers and index lists are reset together, so a selection made after a rebuild can only
  // match menus and positions from this build.
  mFactoryMenu = mUserMenu = nullptr;
  mGroupMenus.fill(nullptr);
  for (auto& list : mGroupItemPresets) list.clear();
  mFactoryItemPresets.clear();

  mMenu.AddItem(kMenuHeading);
  mMenu.AddSeparator();
  mMenu.AddItem("Load preset ...");
  // Each index is taken right after its item is added, with separators counted as items. With this
  // layout, Load is 2, Reset is 3, Save is 5 and Save-as-default is 6.
  mLoadItemIdx = mMenu.NItems() - 1;
  mMenu.AddItem("Reset to default");
  mResetItemIdx = mMenu.NItems() - 1;
  mMenu.AddSeparator();
  mMenu.AddItem("Save preset ...");
  mSaveItemIdx = mMenu.NItems() - 1;
  mMenu.AddItem("Save as default");
  mSaveDefaultItemIdx = mMenu.NItems() - 1;

  const int f = NumFactory();
  auto groupOf = [&](int i) { return mPresetStore->mFactoryPresets[size_t(i)]->mGroup; };
  for (int g = 0; g < N; ++g) {
    IPopupMenu* target = nullptr;
    // Factory presets are scanned once per group, so each menu lists its presets in store order,
    // and a group with no presets gets no submenu.
    for (int i = 0; i < f; ++i) {
      if (groupOf(i) != g) continue;
      if (!target) {
        if (g == 0) {
          mMenu.AddSeparator();
          target = &mMenu;
        } else {
          target = new IPopupMenu("");
          mMenu.AddItem(mGroupNames[size_t(g)], target);
        }
        mGroupMenus[size_t(g)] = target;
      }
      target->AddItem(mPresetStore->mFactoryPresets[size_t(i)]->mName);
      // Item k of group g's menu recalls factory preset mGroupItemPresets[g][k].
      mGroupItemPresets[size_t(g)].push_back(i);
    }
  }
  for (int i = 0; i < f; ++i) {
    // Presets of group -1 go into the "Factory" submenu, which is created with the first such
    // preset.
    if (groupOf(i) != -1) continue;
    if (!mFactoryMenu) {
      mMenu.AddSeparator();
      mFactoryMenu = new IPopupMenu("");
      mMenu.AddItem("Factory", mFactoryMenu);
    }
    mFactoryMenu->AddItem(mPresetStore->mFactoryPresets[size_t(i)]->mName);
    mFactoryItemPresets.push_back(i);
  }
  if (NumUser() > 0) {
    mMenu.AddSeparator();
    mUserMenu = new IPopupMenu("");
    mMenu.AddItem("User", mUserMenu);
    // User presets are listed in store order, so item i is user preset i and position NumFactory()
    // + i.
    for (const auto& p : mPresetStore->mUserPresets) mUserMenu->AddItem(p->mName);
  }
  // The menu opens over the whole bar, and the choice comes back later through
  // OnPopupMenuSelection.
  if (IGraphics* g = GetUI()) g->CreatePopupMenu(*this, mMenu, mRECT, 0);
}

template <int N>
void IBPresetMenuNewOV<N>::OnPopupMenuSelection(IPopupMenu* menu, int) {
  if (!menu) return;
  const int i = menu->GetChosenItemIdx();
  if (i < 0 || i >= menu->NItems()) return;
  // Every list is indexed only within its bounds: a position the lists do
  // not hold recalls nothing.
  auto recallListed = [&](const std::vector<int>& list, int k) {
    if (k < 0 || k >= int(list.size())) return;
    RecallFactory(list[size_t(k)]);
    // A factory index is also the preset's position in the combined list.
    mCurrentIdx = list[size_t(k)];
  };
  if (menu == &mMenu) {
    if (i == 0) return;
    if (i == mLoadItemIdx) {
      PromptLoad();
    } else if (i == mResetItemIdx) {
      if (mPlug && mPresetStore) {
        // Reset restores the store's default preset through slot 0, without the subset flag that
        // RecallPreset raises.
        CopyPresetToSlot(*mPlug, mPresetStore->mDefaultPreset, 0);
        mPlug->RestorePreset(0);
        mPlug->InformHostOfPresetChange();
      }
      // Both commands are sent even without a plug-in or store, and Send drops either one whose
      // code is negative.
      Send(mCmdAfterReset);
      Send(mCmdAfterLoad);
    } else if (i == mSaveItemIdx) {
      PromptSave();
    } else if (i == mSaveDefaultItemIdx) {
      Send(mCmdSaveDefault);
    } else if (i >= mSaveDefaultItemIdx + 2 && mGroupMenus[0] == &mMenu) {
      recallListed(mGroupItemPresets[0], i - mSaveDefaultItemIdx - 2);
    }
  } else if (mFactoryMenu && menu == mFactoryMenu) {
    recallListed(mFactoryItemPresets, i);
  } else if (mUserMenu && menu == mUserMenu) {
    if (i < NumUser()) {
      // The position is set before the recall, so it moves to the chosen preset even if a file
      // load then fails.
      mCurrentIdx = NumFactory() + i;
      RecallUser(i);
    }
  } else {
    // Group submenus are matched by pointer; group 0 is skipped here because it is the main menu.
    for (int g = 1; g < N; ++g)
      if (mGroupMenus[size_t(g)] && menu == mGroupMenus[size_t(g)]) recallListed(mGroupItemPresets[size_t(g)], i);
  }
  SetDirty(false);
}

template <int N>
void IBPresetMenuNewOV<N>::PromptForPresetFile(EFileAction action, const std::string& offered,
                                               std::function<bool(const std::string&)> chosen) {
  IGraphics* g = GetUI();
  if (!g) return;
  // The dialog is given copies, so the bar's folder changes only through the answer.
  std::string file = offered, folder = mPresetFolder;
  // The callback captures only a weak reference, so it can tell when the bar has been destroyed
  // before the answer arrives.
  std::weak_ptr<int> alive = mAlive;
  g->PromptForFile(file, folder, action, mExtension.c_str(),
                   [this, alive, chosen = std::move(chosen)](const std::string& path, const std::string&) {
                     // A cancel (or an answer after the bar is gone) changes nothing.
                     if (alive.expired() || path.empty()) return;
                     // A name that failed keeps the folder the user typed it in.
                     if (chosen(path)) mPresetFolder = TidyFolderOf(mChosenFile);
                   },
                   action == EFileAction::kSave ? "Save preset" : "Load preset");
}

template <int N>
void IBPresetMenuNewOV<N>::PromptLoad() {
  PromptForPresetFile(EFileAction::kOpen, "", [this](const std::string& path) { return LoadFile(path.c_str()); });
}

template <int N>
void IBPresetMenuNewOV<N>::PromptSave() {
  // The save dialog offers the current preset's name as a file name.
  const char* name = mPlug ? mPlug->GetPresetName(mPlug->GetCurrentPresetIdx()) : "";
  PromptForPresetFile(EFileAction::kSave, PresetFileName(name, mExtension), [this](const std::string& chosen) {
    std::string path = chosen;
    // For example, with extension "abc", "Mix" becomes "Mix.abc", while "Mix.abc" stays as it is.
    if (!mExtension.empty() && !EndsWith(path, "." + mExtension)) path += "." + mExtension;
    if (path.size() > kMaxPresetPathLength) {
      if (IGraphics* ui = GetUI())
        ui->ShowMessageBox(("The preset could not be saved: the path is too long.\n" + path).c_str(), "Save preset",
                           EMsgBoxType::kOK);
      return false;
    }
    mChosenFile = path;
    // The flag is cleared first, so a save command that does not report success counts as failed.
    mChosenFileOK = false;
    Send(mCmdSave);
    return mChosenFileOK;
  });
}

template <int N>
bool IBPresetMenuNewOV<N>::LoadFile(const char* path) {
  std::string reason;
  if (!DroppedPresetFileAcceptable(path, &reason)) {
    if (IGraphics* g = GetUI()) {
      // Only up to the length limit is shown, so an overlong path cannot make the message
      // unbounded.
      const std::string shown(path, strnlen(path, kMaxPresetPathLength));
      g->ShowMessageBox(("The preset could not be loaded: " + reason + ".\n" + shown).c_str(), "Load preset",
                        EMsgBoxType::kOK);
    }
    return false;
  }
  mChosenFile = path;
  mChosenFileOK = false;
  Send(mCmdLoad);
  // The result is read before the after-load command, so it reflects only the load.
  const bool loaded = mChosenFileOK;
  Send(mCmdAfterLoad);
  // A load may have changed the preset lists, so the position is clamped back into them.
  ClampCurrentIdx();
  // A dialog's answer or a drop comes with no input that redraws the bar:
  // the name it shows is redrawn here.
  SetDirty(false);
  return loaded;
}

template <int N>
void IBPresetMenuNewOV<N>::OnDrop(const char* path) {
  if (path && *path) LoadFile(path);
}

template <int N>
std::string IBPresetMenuNewOV<N>::FittedName(IGraphics& g, const char* name) const {
  std::string out;
  ShortenName(out, name, mMaxNameLength);
  // A name of wide characters may still not fit: shorten it further rather
  // than draw it over the arrows.
  IRECT box;
  // Each pass shortens the original name again by one more character, down to seven, while the
  // text is wider than the well.
  for (int len = mMaxNameLength - 1; len >= 7 && g.MeasureText(mText, out.c_str(), box) > mTextRECT.W(); --len)
    ShortenName(out, name, len);
  return out;
}

template <int N>
void IBPresetMenuNewOV<N>::OnRescale() {
  if (IGraphics* g = GetUI()) {
    // Swaps each arrow bitmap for the one the graphics context gives at the new scale; the
    // rectangles stay as they are.
    mPrevBitmap = g->GetScaledBitmap(mPrevBitmap);
    mNextBitmap = g->GetScaledBitmap(mNextBitmap);
  }
}

template <int N>
void IBPresetMenuNewOV<N>::Draw(IGraphics& g) {
  if (mShowArrows) {
    // The hover fill is drawn before the bitmap, so it shows behind the arrow.
    if (mHoverPrev && mHighlight) g.FillRoundRect(mHoverColor, mPrevRECT, 2.0f, &mBlend);
    g.DrawBitmap(mPrevBitmap, mPrevRECT, mPrevPressed ? 2 : 1, &mBlend);
    if (mHoverNext && mHighlight) g.FillRoundRect(mHoverColor, mNextRECT, 2.0f, &mBlend);
    g.DrawBitmap(mNextBitmap, mNextRECT, mNextPressed ? 2 : 1, &mBlend);
  }
  const std::string name = mPlug ? mPlug->GetPresetName(mPlug->GetCurrentPresetIdx()) : "";
  IText style = mText;
  style.mAlign = EAlign::Center;
  // On hover, raising red and green to full brightens the name.
  if (mHoverName) style.mFGColor.R = style.mFGColor.G = 255;
  // The background's well is centred on the text area, so the name is too;
  // FittedName keeps it inside, clear of the arrows.
  if (!name.empty()) g.DrawText(style, FittedName(g, name.c_str()).c_str(), mTextRECT, &mBlend);
  // The tooltip is refreshed on every draw, so it follows the current preset's name.
  SetTooltip(("Preset menu: " + name).c_str());
}

// The bar is compiled here for seven groups, the size of kPresetGroupNames; the header's extern
// declaration links every user to this instance.
template class IBPresetMenuNewOV<7>;

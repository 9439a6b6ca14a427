// The preset bar: the current preset's name, the preset menu that opens on a
// click on the name, previous/next arrows, and preset files dropped on it.
//
// Presets held in memory (the store's factory and user lists) are recalled
// by the bar itself through the plug-in's preset slot 0; everything that
// touches files is a command code sent to the plug-in, which reads the file
// path back from mChosenFile (it finds the bar by its tag). File dialogs
// answer later: the commands go out from the dialog's answer, and an answer
// that arrives after the bar is gone does nothing.
//
// N is the number of preset groups (EPresetGroup 0 .. N-1); group 0 is listed
// at the top level of the menu, groups 1 .. N-1 as submenus.
//
// Main thread only.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "icontrol.h"
#include "igraphics.h"
#include "ipopupmenu.h"

class IEditorDelegate;
class PresetContainer;
struct IPreset;

// Menu labels of the preset groups.
inline constexpr std::array<const char*, 7> kPresetGroupNames = {
    "Top", "EBU R128", "ITU BS1770", "ATSC A/85", "K-System", "TASA", "Dialog"};

// A chosen or dropped file path longer than this is refused, never cut.
inline constexpr size_t kMaxPresetPathLength = 2048;
// Dropped files larger than this are not preset files and are not read.
inline constexpr long long kMaxDroppedPresetBytes = 1 << 20;

// Shortens a name of maxLen characters or more (maxLen >= 7) to exactly
// maxLen characters: its first maxLen / 2 - 2, " ... ", its last
// maxLen - maxLen / 2 - 3. Characters are UTF-8 sequences, never split; a
// name that is not valid UTF-8 counts bytes. Otherwise out is a copy of in.
void ShortenName(std::string& out, const char* in, int maxLen);

// The file name a save dialog offers for the preset presetName: the name
// with the extension, a '/' in it turned into '-', other control characters
// into blanks, leading dots and blanks and trailing blanks taken off;
// "Preset" when nothing is left.
std::string PresetFileName(const char* presetName, const std::string& extension);

// Whether a dropped path may be loaded: not longer than
// kMaxPresetPathLength, a regular file (links followed) of at most
// kMaxDroppedPresetBytes. False with a reason otherwise.
bool DroppedPresetFileAcceptable(const char* path, std::string* reason = nullptr);

template <int N>
class IBPresetMenuNewOV : public IControl {
 public:
  IBPresetMenuNewOV(IEditorDelegate* plug, const IRECT& bounds, const IRECT& nameRect, int prevX, int prevY,
                    IRECT textRect, IText text, const IBitmap& prevBitmap, int nextX, int nextY,
                    const IBitmap& nextBitmap, std::span<const char* const> groupNames, int cmdLoad, int cmdSave,
                    int cmdSaveDefault, int cmdRescan, int cmdAfterReset, int cmdAfterLoad,
                    PresetContainer* presetStore, const std::string* presetFolder, const char* extension,
                    const char* extension2, int maxNameLength, bool highlight, bool showArrows,
                    bool loadUserFromFile);
  ~IBPresetMenuNewOV() override;

  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  void OnMouseUp(float x, float y, const IMouseMod& mod) override;
  void OnMouseOver(float x, float y, const IMouseMod& mod) override;
  void OnMouseOut() override;
  void OnDrop(const char* path) override;
  void OnResize() override { SetDirty(false); }
  // The arrows take their bitmaps at the new draw scale.
  void OnRescale() override;
  void OnPopupMenuSelection(IPopupMenu* menu, int valIdx) override;
  void Draw(IGraphics& g) override;

  // Rebuilds the menu from the store and opens it.
  void BuildMenu();
  // Recalls a preset object through slot 0 (subset only), informs the host.
  void RecallPreset(const IPreset& preset);

  // Full path of the preset file to load or save; read by the plug-in's
  // load and save commands.
  std::string mChosenFile;
  // Set by the plug-in's load and save commands: whether the last one read
  // or wrote mChosenFile. The bar clears it before it sends one.
  bool mChosenFileOK = false;
  // Folder the file dialogs start in: the folder of the last file that a
  // dialog's answer loaded or saved (a failed load or save leaves it), with
  // no "." or ".." parts.
  std::string mPresetFolder;
  // Position of the current preset in the factory list followed by the
  // user list (-1: both empty).
  int mCurrentIdx = 0;

  const IPopupMenu& Menu() const { return mMenu; }

 private:
  int NumFactory() const;
  int NumUser() const;
  void ClampCurrentIdx();
  void Step(bool forward);
  void Send(int code);
  void RecallFactory(int idx);
  void RecallUser(int idx);
  // Asks for a preset file; chosen runs only for an answer that arrives
  // while the bar exists and names a file, and returns whether that file
  // was loaded or saved: only then does the dialogs' folder move to it.
  // Save dialogs offer offered as the file's name.
  void PromptForPresetFile(EFileAction action, const std::string& offered,
                           std::function<bool(const std::string&)> chosen);
  void PromptLoad();
  void PromptSave();
  // Loads the file at path through the plug-in; false (and a message box
  // saying why) when it was not loaded.
  bool LoadFile(const char* path);
  // The name drawn in the well: shortened, and further until it fits.
  std::string FittedName(IGraphics& g, const char* name) const;

  IEditorDelegate* mPlug;
  PresetContainer* mPresetStore;
  IRECT mNameRECT, mTextRECT, mPrevRECT, mNextRECT;
  IBitmap mPrevBitmap, mNextBitmap;
  std::array<const char*, N> mGroupNames{};
  int mCmdLoad, mCmdSave, mCmdSaveDefault, mCmdRescan, mCmdAfterReset, mCmdAfterLoad;
  std::string mUserFolder;
  std::string mExtension;
  int mMaxNameLength;
  bool mHighlight, mShowArrows, mLoadUserFromFile;

  IPopupMenu mMenu{""};
  IPopupMenu* mFactoryMenu = nullptr;
  IPopupMenu* mUserMenu = nullptr;
  std::array<IPopupMenu*, N> mGroupMenus{};
  std::array<std::vector<int>, N> mGroupItemPresets;
  std::vector<int> mFactoryItemPresets;
  int mLoadItemIdx = -1, mResetItemIdx = -1, mSaveItemIdx = -1, mSaveDefaultItemIdx = -1;

  bool mHoverName = false, mHoverPrev = false, mHoverNext = false;
  bool mPrevPressed = false, mNextPressed = false;
  IColor mHoverColor;
  // Dialog answers hold a weak reference: once the bar is destroyed they
  // do nothing.
  std::shared_ptr<int> mAlive = std::make_shared<int>(0);
};

extern template class IBPresetMenuNewOV<7>;

// The plug-in menu button: a bitmap button in the editor's top row that opens
// ">> Plugin menu <<" with the plug-in's general functions. The menu is
// described by a list of entries; every click rebuilds it from that list, so
// check marks show the parameters' values at the moment of the click, and
// the chosen item acts by its entry's type: it flips a parameter, sends a
// command code to the plug-in, or opens an address or a local file.
//
// Main thread only (mouse events and the graphics layer's menu answer).
#pragma once

#include <array>
#include <vector>

#include "icontrol.h"
#include "ipopupmenu.h"

class IEditorDelegate;
class Quelmar5;

enum EInfoMenuEntryType : int {
  kInfoMenuSeparator = 0,
  kInfoMenuParamToggle = 1,  // mTag: a parameter; checked when its value as int is 1
  kInfoMenuParamList = 2,    // mTag: a list parameter shown as a submenu of its display texts
  kInfoMenuCommand = 3,      // mTag: a command code sent to the plug-in
  kInfoMenuGroupMenu = 4,    // submenu of the enabled group items of mGroup
  kInfoMenuGroupItem = 5,    // item of a group submenu; sends mTag like a command
  kInfoMenuURL = 6,          // mURL: an address or a local path to open
};

// One entry of the menu's description. Texts and addresses are not owned and
// must outlive the button.
struct ISBInfoMenuEntry {
  const char* mText = "";
  int mType = kInfoMenuSeparator;  // EInfoMenuEntryType
  bool mEnabled = true;
  int mTag = -1;                 // parameter index or command code; -1 none
  const char* mURL = nullptr;    // kInfoMenuURL only
  int mGroup = -1;               // group menu and group items: 0..255
  // Filled while the menu is built, valid until the next build:
  int mItemIdx = -1;                  // the entry's item in the top-level menu
  IPopupMenu* mSubMenu = nullptr;     // the submenu holding the entry's item (not owned)
};

class ISBInfoMenuOV : public IControl, public IBitmapBase {
 public:
  // Number of submenu slots: list submenus take 0 .. kMaxListMenus - 1, the
  // submenu of group g takes kMaxListMenus + g.
  static constexpr int kMaxListMenus = 255;
  static constexpr int kMaxGroup = 255;
  static constexpr int kNumSubMenuSlots = kMaxListMenus + kMaxGroup + 1;

  // Rectangle (x, y) to (x + frame width, y + frame height) of the two-frame
  // bitmap (frame 1 normal, frame 2 hovered). plug: the editor delegate whose
  // parameters the toggles read and set and which receives the commands;
  // not owned, outlives the button.
  ISBInfoMenuOV(IEditorDelegate* plug, int x, int y, const IBitmap& bitmap,
                const std::vector<ISBInfoMenuEntry>& entries, bool highlight);
  ~ISBInfoMenuOV() override;

  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  void OnMouseUp(float x, float y, const IMouseMod& mod) override;
  void OnMouseOver(float x, float y, const IMouseMod& mod) override;
  void OnMouseOut() override;
  void OnPopupMenuSelection(IPopupMenu* menu, int valIdx) override;
  void Draw(IGraphics& g) override;
  void SetDisabled(bool disable) override;

  // Clears and refills mMenu from the entries, then opens it.
  void BuildMenu();
  // Sets a parameter from the menu (stepped, clamped; the editor's controls
  // follow and the host is informed). Nothing when it already has the value.
  void ToggleParam(int paramIdx, double value);
  void SetParamFromList(int paramIdx, int position);

  const std::vector<ISBInfoMenuEntry>& Entries() const { return mEntries; }
  const IPopupMenu& Menu() const { return mMenu; }

  // Position, within its submenu, of the last chosen group item (-1 none);
  // the plug-in reads it for the fixed GUI scale command.
  int mGroupChoice = -1;

 private:
  IEditorDelegate* mPlug;
  std::vector<ISBInfoMenuEntry> mEntries;
  IPopupMenu mMenu{""};
  std::array<IPopupMenu*, kNumSubMenuSlots> mSubMenus{};
  int mNumListMenus = 0;
  bool mHover = false;
  bool mPressed = false;
  bool mHighlight;
  IColor mHoverColor;
};

// The plug-in menu's 31 entries as the editor lays them out. The link
// entries point to plug.mManualPath, plug.mChangeLogURL and
// plug.mDataFolderText, and the update-check toggle's text is that
// parameter's name: fill the texts first (SetPluginMenuTexts) and keep them
// unchanged while the editor exists.
std::vector<ISBInfoMenuEntry> MakePluginMenuEntries(Quelmar5& plug);

// Fills the three menu texts: the change-log address, the manual shipped in
// the bundle's resource folder, and the data folder.
void SetPluginMenuTexts(Quelmar5& plug);

/*
 * Implements the plug-in menu button and builds the plug-in's own entry list. Each press rebuilds
 * the popup from the entries and records, on each entry, either its top-level item index or the
 * submenu holding it. The graphics layer then calls OnPopupMenuSelection, which finds the entry
 * through those records and acts by its type: it opens an address, sends a command code through
 * OnParamChange, or sets a parameter through ToggleParam. Group items store their position in
 * mGroupChoice before their command goes out. The link entries point at strings owned by the
 * plug-in, which SetPluginMenuTexts fills.
 */
#include "info_menu.h"

#include <algorithm>
#include <cmath>

#include "igraphics.h"
#include "iparam.h"
#include "plugin_base.h"
#include "quelmar5.h"
#include "text_styles.h"

namespace {
constexpr const char* kMenuHeading = ">> Plugin menu <<";

// Whether a parameter's value counts as "on" for a toggle.
bool IsOn(const IParam& p) { return std::isfinite(p.Value()) && int(p.Value()) == 1; }
}  // namespace

// The rectangle is one bitmap frame in size. The entries are copied so that each build can write
// mItemIdx and mSubMenu into them.
ISBInfoMenuOV::ISBInfoMenuOV(IEditorDelegate* plug, int x, int y, const IBitmap& bitmap,
                             const std::vector<ISBInfoMenuEntry>& entries, bool highlight)
    : IControl(IRECT(float(x), float(y), float(x) + bitmap.FW(), float(y) + bitmap.FH())),
      IBitmapBase(bitmap),
      mPlug(plug),
      mEntries(entries),
      mHighlight(highlight),
      mHoverColor(kHoverColor) {}

ISBInfoMenuOV::~ISBInfoMenuOV() = default;

// The menu opens on press, not on release, and the rebuild makes the check marks follow the
// parameters' values at that moment.
void ISBInfoMenuOV::OnMouseDown(float, float, const IMouseMod&) {
  mPressed = true;
  SetDirty(false);
  BuildMenu();
}

void ISBInfoMenuOV::OnMouseUp(float, float, const IMouseMod&) {
  mPressed = false;
  SetDirty(false);
}

void ISBInfoMenuOV::OnMouseOver(float x, float y, const IMouseMod& mod) {
  mHover = true;
  IControl::OnMouseOver(x, y, mod);
  SetDirty(false);
}

void ISBInfoMenuOV::OnMouseOut() {
  mPressed = false;
  mHover = false;
  IControl::OnMouseOut();
  SetDirty(false);
}

void ISBInfoMenuOV::SetDisabled(bool disable) { IControl::SetDisabled(disable); }

void ISBInfoMenuOV::Draw(IGraphics& g) {
  // The frame is centred in the control's rectangle and drawn as frame 2 when hovered, frame 1
  // otherwise; with highlighting on, a rounded fill goes underneath it.
  const IRECT frame = mRECT.GetCentredInside(mBitmap.FW(), mBitmap.FH());
  if (mHighlight && mHover) g.FillRoundRect(mHoverColor, frame, 2.0f, &mBlend);
  g.DrawBitmap(mBitmap, frame, mHover ? 2 : 1, &mBlend);
}

void ISBInfoMenuOV::BuildMenu() {
  // Clearing deletes every submenu: nothing may keep pointing at them.
  mMenu.Clear(true);
  // The slots and the entries' records are reset together, so a stale index or submenu cannot
  // match a later selection.
  mSubMenus.fill(nullptr);
  mNumListMenus = 0;
  for (ISBInfoMenuEntry& e : mEntries) {
    e.mItemIdx = -1;
    e.mSubMenu = nullptr;
  }

  // The heading takes index 0 and the separator index 1, so real items start at 2; a chosen index
  // of 0 is ignored on selection.
  mMenu.AddItem(kMenuHeading, -1, IPopupMenu::Item::kNoFlags);
  mMenu.AddSeparator();
  auto disableUnless = [](IPopupMenu::Item* item, bool enabled) {
    if (item && !enabled) item->SetEnabled(false);
  };

  for (ISBInfoMenuEntry& e : mEntries) {
    const IParam* param = mPlug ? mPlug->GetParam(e.mTag) : nullptr;
    switch (e.mType) {
      case kInfoMenuSeparator:
        mMenu.AddSeparator();
        break;
      case kInfoMenuParamToggle: {
        IPopupMenu::Item* item = mMenu.AddItem(e.mText, -1, IPopupMenu::Item::kNoFlags);
        // The index is taken right after adding, so it is this item's position in mMenu, which is
        // compared later with GetChosenItemIdx.
        e.mItemIdx = mMenu.NItems() - 1;
        item->SetChecked(param && IsOn(*param));
        disableUnless(item, e.mEnabled);
        break;
      }
      case kInfoMenuParamList: {
        // A list beyond its slots, or of no parameter, is not shown.
        if (mNumListMenus >= kMaxListMenus || !param) break;
        // The next build's Clear(true) deletes this submenu; the slot only keeps track of it until
        // then.
        auto* sub = new IPopupMenu("");
        mSubMenus[size_t(mNumListMenus++)] = sub;
        disableUnless(mMenu.AddItem(e.mText, sub), e.mEnabled);
        for (int i = 0; i < param->NDisplayTexts(); ++i) sub->AddItem(param->GetDisplayText(i));
        const double v = param->Value();
        // An item is checked only when the value is a valid index into the display texts: with
        // three texts, 2.0 checks the third and 3.0 checks none.
        if (std::isfinite(v) && v >= 0.0 && v < double(sub->NItems())) sub->CheckItem(int(v), true);
        // List entries keep mItemIdx at -1 and are found through their submenu instead.
        e.mSubMenu = sub;
        break;
      }
      case kInfoMenuCommand:
      case kInfoMenuURL:
        disableUnless(mMenu.AddItem(e.mText, -1, IPopupMenu::Item::kNoFlags), e.mEnabled);
        e.mItemIdx = mMenu.NItems() - 1;
        break;
      case kInfoMenuGroupMenu: {
        // Group g takes slot kMaxListMenus + g, so the groups 0..255 never collide with the list
        // slots.
        if (e.mGroup < 0 || e.mGroup > kMaxGroup) break;
        auto* sub = new IPopupMenu("");
        mSubMenus[size_t(kMaxListMenus + e.mGroup)] = sub;
        disableUnless(mMenu.AddItem(e.mText, sub), e.mEnabled);
        for (ISBInfoMenuEntry& item : mEntries) {
          // Disabled group items are left out and their mSubMenu stays null, so they cannot match;
          // an item's position is its order among the enabled items of its group.
          if (!item.mEnabled || item.mType != kInfoMenuGroupItem || item.mGroup != e.mGroup) continue;
          sub->AddItem(item.mText);
          item.mSubMenu = sub;
        }
        break;
      }
      default:  // group items come with their group menu; unknown types are skipped
        break;
    }
  }
  if (IGraphics* g = GetUI()) g->CreatePopupMenu(*this, mMenu, mRECT, 0);
}

void ISBInfoMenuOV::OnPopupMenuSelection(IPopupMenu* menu, int) {
  // The value reset and redraw happen on every answer, including a null menu.
  SetValue(0.0);
  SetDirty(false);
  if (!menu) return;
  const int chosen = menu->GetChosenItemIdx();
  if (menu == &mMenu) {
    // A negative index means nothing was chosen, and 0 is the heading.
    if (chosen <= 0) return;
    auto it = std::find_if(mEntries.begin(), mEntries.end(),
                           [&](const ISBInfoMenuEntry& e) { return e.mItemIdx == chosen; });
    if (it == mEntries.end()) return;
    switch (it->mType) {
      case kInfoMenuURL:
        if (IGraphics* g = GetUI()) g->OpenURL(it->mURL);
        break;
      case kInfoMenuCommand:
        // The command code goes out as the parameter index of OnParamChange; a tag of -1 sends
        // nothing.
        if (it->mTag >= 0 && mPlug) mPlug->OnParamChange(it->mTag, EParamSource::kUI, -1);
        break;
      case kInfoMenuParamToggle:
        if (const IParam* p = mPlug ? mPlug->GetParam(it->mTag) : nullptr)
          ToggleParam(it->mTag, IsOn(*p) ? 0.0 : 1.0);
        break;
      default:
        break;
    }
    return;
  }
  auto it = std::find_if(mEntries.begin(), mEntries.end(),
                         [&](const ISBInfoMenuEntry& e) { return e.mSubMenu == menu; });
  // The first entry holding this submenu answers; for a group, that is its first enabled item,
  // whose tag stands for the whole group.
  if (it == mEntries.end() || chosen < 0 || chosen >= menu->NItems()) return;
  if (it->mType == kInfoMenuGroupItem) {
    if (it->mTag == -1 || !mPlug) return;
    // Set before the command so the plug-in can read it while handling OnParamChange; choosing
    // "150%" gives 4.
    mGroupChoice = chosen;
    mPlug->OnParamChange(it->mTag, EParamSource::kUI, -1);
  } else if (it->mType == kInfoMenuParamList) {
    if (it->mTag != -1) SetParamFromList(it->mTag, chosen);
  }
}

void ISBInfoMenuOV::ToggleParam(int paramIdx, double value) {
  IParam* p = mPlug ? mPlug->GetParam(paramIdx) : nullptr;
  // A non-finite value or a value equal to the current one does nothing.
  if (!p || !std::isfinite(value) || value == p->Value()) return;
  const double v = p->Constrain(value);
  p->Set(v);
  mPlug->SendParameterValueFromDelegate(paramIdx, value, false);
  // The host receives the constrained value normalised through the parameter's shape and clamped
  // to 0..1.
  mPlug->SendParameterValueFromUI(paramIdx, std::clamp(p->GetShape().ValueToNormalized(v, *p), 0.0, 1.0));
}

void ISBInfoMenuOV::SetParamFromList(int paramIdx, int position) {
  const IParam* p = mPlug ? mPlug->GetParam(paramIdx) : nullptr;
  // Choosing the position equal to the current value, truncated, does nothing.
  if (!p || (std::isfinite(p->Value()) && position == int(p->Value()))) return;
  ToggleParam(paramIdx, double(position));
}

// --- the editor's instance ---

void SetPluginMenuTexts(Quelmar5& plug) {
  plug.mChangeLogURL = ProductSettings::kChangeLogURL;
  plug.mManualPath = IGraphics::DefaultResourcePath() + "/" + ProductSettings::kManualFileName;
  plug.mDataFolderText = plug.DataPath();
}

std::vector<ISBInfoMenuEntry> MakePluginMenuEntries(Quelmar5& plug) {
  auto command = [](const char* text, int code) { return ISBInfoMenuEntry{text, kInfoMenuCommand, true, code}; };
  auto toggle = [](const char* text, int param) { return ISBInfoMenuEntry{text, kInfoMenuParamToggle, true, param}; };
  auto link = [](const char* text, const std::string& url) {
    // Stores a pointer into the plug-in's string, so that string must not change or be freed while
    // the entry lives.
    return ISBInfoMenuEntry{text, kInfoMenuURL, true, -1, url.c_str()};
  };
  const ISBInfoMenuEntry separator{"--", kInfoMenuSeparator};
  std::vector<ISBInfoMenuEntry> e = {
      command("About ...", kCmdAbout),
      separator,
      link("Open manual ...", plug.mManualPath),
      link("Change log ...", plug.mChangeLogURL),
      link("Download ...", plug.mChangeLogURL),
      separator,
      command("Check for update ...", kCmdCheckForUpdate),
      toggle(plug.GetParam(kUpdateCheck)->GetName(), kUpdateCheck),
      separator,
      link("Open data folder ...", plug.mDataFolderText),
      separator,
      toggle("Tooltips", kTooltips),
      separator,
      command("Reset GUI scale", kCmdToggleGUIScale),
      command("Set min GUI scale", kCmdMinGUIScale),
      ISBInfoMenuEntry{"Fixed GUI scale", kInfoMenuGroupMenu, true, -1, nullptr, 0},
  };
  // Eleven scales take positions 0..10 in the group submenu, and that position is what
  // mGroupChoice reports.
  for (const char* scale : {"50%", "75%", "100%", "125%", "150%", "175%", "200%", "225%", "250%", "275%", "300%"})
    e.push_back(ISBInfoMenuEntry{scale, kInfoMenuGroupItem, true, kCmdFixedGUIScale, nullptr, 0});
  e.push_back(separator);
  e.push_back(toggle("Enable TruePeak measurement", kTruePeak));
  e.push_back(toggle("No reset during DAW sync", kNoResetOnSync));
  e.push_back(toggle("No link output to chan conf", kNoLinkOutput));
  return e;
}

// The graphics context's pop-up menus, drawn by the layer itself.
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

// --- pop-up menus ---

float IGraphics::MenuItemHeight(const IPopupMenu::Item& item) const {
  return item.GetIsSeparator() ? kMenuSepH : kMenuItemH;
}

// Sizes the panel to its widest item text plus padding, check and arrow columns, and stacks the
// item heights. A panel taller than the window is cut to the window's height and scrolls. A
// drop-down (beside false) is at least as wide as its anchor.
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
  // An empty menu still gets a 1-point panel, so its rectangle is not the empty one that Contains
  // rejects.
  p.contentH = std::max(h, 1.0f);
  const float ph = std::min(p.contentH, float(mHeight));
  float l, top;
  if (beside) {
    l = anchor.R;
    // Example: with mWidth 800, an anchor from 500 to 700 and w 200, the panel would end at 900,
    // so it opens on the left, at 300.
    if (l + w > mWidth) l = anchor.L - w;
    top = anchor.T;
  } else {
    l = anchor.L;
    top = anchor.B;
    // Example: with mHeight 600, an anchor from 500 to 520 and ph 200, below ends at 720. Since
    // 500 - 200 = 300 >= 0, the panel sits at 300..500, just above the anchor.
    if (top + ph > mHeight && anchor.T - ph >= 0) top = anchor.T - ph;
  }
  // std::clamp needs lo <= hi, hence the max with 0.
  l = std::clamp(l, 0.0f, std::max(0.0f, mWidth - w));
  top = std::clamp(top, 0.0f, std::max(0.0f, mHeight - ph));
  p.rect = IRECT(l, top, l + w, top + ph);
  p.scroll = 0.0f;
}

void IGraphics::CreatePopupMenu(IControl& control, IPopupMenu& menu, const IRECT& bounds, int valIdx) {
  // Any open menu closes first, and its control is told nothing was chosen.
  CloseMenus(nullptr);
  LeaveHover();
  // The lambda recurses through itself, so it must be a std::function rather than auto. Every
  // submenu's chosen index returns to -1, so only this use's pick shows.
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
  // The root panel comes first and the deepest submenu last.
  for (const auto& p : mMenuPanels) out.push_back({p->menu, p->rect});
  return out;
}

// panelIdx must name an open panel. Item -1 only closes the panels below that one and clears its
// open item.
void IGraphics::OpenSubmenu(size_t panelIdx, int item) {
  while (mMenuPanels.size() > panelIdx + 1) {
    MarkDirty(mMenuPanels.back()->rect);
    mMenuPanels.pop_back();
  }
  MenuPanel& parent = *mMenuPanels[panelIdx];
  parent.openItem = -1;
  const IPopupMenu::Item* it = parent.menu->GetItem(item);
  if (!it || !it->GetSubmenu() || !it->GetEnabled()) return;
  // The item's on-screen top: the panel top, less the scroll, plus the heights of the rows above
  // it.
  float y = parent.rect.T - parent.scroll;
  for (int i = 0; i < item; ++i) y += MenuItemHeight(*parent.menu->GetItem(i));
  auto panel = std::make_unique<MenuPanel>();
  panel->menu = it->GetSubmenu();
  LayoutPanel(*panel, IRECT(parent.rect.L, y, parent.rect.R, y + kMenuItemH), true);
  parent.openItem = item;
  MarkDirty(panel->rect);
  mMenuPanels.push_back(std::move(panel));
}

// localY counts from the top of the first item. Example: with itemH 20 and sepH 8 and rows item,
// separator, item, a localY of 25 lies in 20..28, which is index 1. A value below 0 or past the
// end gives -1.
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
  // The walk goes from the last panel back, since later panels are drawn over earlier ones.
  for (size_t k = mMenuPanels.size(); k-- > 0;) {
    MenuPanel& p = *mMenuPanels[k];
    if (!p.rect.Contains(x, y)) continue;
    const int i = MenuItemAt(*p.menu, y - p.rect.T + p.scroll, kMenuSepH, kMenuItemH);
    const IPopupMenu::Item* it = p.menu->GetItem(i);
    // A click inside a panel is consumed even on a separator, title, disabled row or empty space.
    if (!it || it->GetIsSeparator() || it->GetIsTitle() || !it->GetEnabled()) return true;
    if (it->GetSubmenu()) {
      OpenSubmenu(k, i);
      return true;
    }
    // The choice is recorded on the menu holding the item, which may be a submenu, and CloseMenus
    // hands that menu to the control.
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
    // Work happens only when the hovered row changes, so resting on a submenu row does not reopen
    // it.
    if (i != p.hover) {
      p.hover = i;
      MarkDirty(p.rect);
      const IPopupMenu::Item* it = p.menu->GetItem(i);
      if (it && it->GetSubmenu() && it->GetEnabled()) {
        if (p.openItem != i) OpenSubmenu(k, i);
      } else if (k + 1 < mMenuPanels.size()) {
        // Hovering a plain row closes the deeper panels.
        OpenSubmenu(k, -1);
      }
    }
    return;
  }
  // Outside every panel nothing is hovered; an item whose submenu is open
  // stays lit.
  for (auto& p : mMenuPanels)
    if (p->hover != -1) {
      p->hover = -1;
      MarkDirty(p->rect);
    }
}

// path holds one item index per level, starting at the root panel. Each step but the last must be
// an enabled submenu item and opens it; the last must be a leaf. A failing step returns false with
// the submenus opened so far still open.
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
  // The panels are cleared and mMenuControl nulled before the callback, so the callback may open a
  // new menu without this one being closed again.
  IControl* c = mMenuControl;
  mMenuControl = nullptr;
  if (mWindow) mWindow->RequestRedraw();
  if (c) c->OnPopupMenuSelection(chosen, mMenuValIdx);
}

void IGraphics::DrawMenus() {
  for (const auto& pp : mMenuPanels) {
    const MenuPanel& p = *pp;
    if (!InRegion(p.rect)) continue;
    ClipTo(p.rect);
    FillRect(kPanelBG, p.rect);
    DrawRect(kPanelFrame, p.rect);
    float y = p.rect.T - p.scroll;
    for (int i = 0; i < p.menu->NItems(); ++i) {
      const IPopupMenu::Item* it = p.menu->GetItem(i);
      const float h = MenuItemHeight(*it);
      const IRECT row(p.rect.L, y, p.rect.R, y + h);
      y += h;
      // Rows scrolled above or below the panel are skipped, but y still advances past them.
      if (row.B <= p.rect.T || row.T >= p.rect.B) continue;
      if (it->GetIsSeparator()) {
        FillRect(kPanelFrame, IRECT(row.L + 4, row.MH() - 0.5f, row.R - 4, row.MH() + 0.5f));
        continue;
      }
      const bool enabled = it->GetEnabled() && !it->GetIsTitle();
      // A row is lit when hovered or when its submenu is open, but never when it is disabled or a
      // title.
      if ((i == p.hover || i == p.openItem) && enabled) FillRect(kPanelHover, row);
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
    // Example: with contentH 400 and a panel 300 tall, scroll 0 shows only the bottom bar, and
    // scroll 100 shows only the top one.
    if (p.scroll + p.rect.H() < p.contentH) FillRect(kPanelFrame, IRECT(p.rect.L, p.rect.B - 3, p.rect.R, p.rect.B));
    ClipToRegion();
  }
}

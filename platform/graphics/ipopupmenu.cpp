/*
 * Builds and edits a menu's item list. Both AddItem overloads create an Item, insert it at `index`
 * or append it when the index is negative or past the end, and return a raw pointer that `mItems`
 * still owns. CheckItem first unchecks every item unless the menu allows several checks.
 */
#include "ipopupmenu.h"

IPopupMenu::Item* IPopupMenu::AddItem(const char* text, int index, int itemFlags) {
  auto item = std::make_unique<Item>(text, itemFlags);
  Item* raw = item.get();
  if (index < 0 || index >= NItems()) mItems.push_back(std::move(item));
  else mItems.insert(mItems.begin() + index, std::move(item));
  return raw;
}

IPopupMenu::Item* IPopupMenu::AddItem(const char* text, IPopupMenu* submenu, int index) {
  auto item = std::make_unique<Item>(text, Item::kNoFlags, submenu);
  Item* raw = item.get();
  if (index < 0 || index >= NItems()) mItems.push_back(std::move(item));
  else mItems.insert(mItems.begin() + index, std::move(item));
  return raw;
}

void IPopupMenu::CheckItem(int index, bool state) {
  if (state && !mCanMultiCheck)
    for (auto& it : mItems) it->SetChecked(false);
  if (Item* it = GetItem(index)) it->SetChecked(state);
}

void IPopupMenu::CheckItemAlone(int index) { CheckItem(index, true); }

// With resetEverything false, the prefix and the multi-check setting survive and only the items
// and the chosen index go. The root title is kept either way.
void IPopupMenu::Clear(bool resetEverything) {
  if (resetEverything) {
    mPrefix = 0;
    mCanMultiCheck = false;
  }
  mChosenItemIdx = -1;
  mItems.clear();
}

// A pop-up menu description: items with texts, flags and submenus. Menus
// are built and read on the main thread; the graphics layer draws them.
// An item owns its submenu; clearing a menu deletes its items and, through
// them, every submenu.
#pragma once

#include <memory>
#include <string>
#include <vector>

class IPopupMenu {
 public:
  class Item {
   public:
    enum Flags { kNoFlags = 0, kDisabled = 1, kTitle = 2, kChecked = 4, kSeparator = 8 };
    Item(const char* text, int flags, IPopupMenu* submenu = nullptr)
        : mText(text ? text : ""), mFlags(flags), mSubmenu(submenu) {}
    const char* GetText() const { return mText.c_str(); }
    int GetFlags() const { return mFlags; }
    bool GetEnabled() const { return !(mFlags & kDisabled); }
    bool GetChecked() const { return (mFlags & kChecked) != 0; }
    bool GetIsSeparator() const { return (mFlags & kSeparator) != 0; }
    bool GetIsTitle() const { return (mFlags & kTitle) != 0; }
    IPopupMenu* GetSubmenu() const { return mSubmenu.get(); }
    void SetEnabled(bool on) { SetFlag(kDisabled, !on); }
    void SetChecked(bool on) { SetFlag(kChecked, on); }

   private:
    void SetFlag(int flag, bool on) { mFlags = on ? (mFlags | flag) : (mFlags & ~flag); }
    std::string mText;
    int mFlags;
    std::unique_ptr<IPopupMenu> mSubmenu;
  };

  explicit IPopupMenu(const char* rootTitle = "", int prefix = 0, bool multiCheck = false)
      : mRootTitle(rootTitle ? rootTitle : ""), mPrefix(prefix), mCanMultiCheck(multiCheck) {}

  // Appends (index -1 or beyond the end) or inserts an item; returns it.
  Item* AddItem(const char* text, int index = -1, int itemFlags = Item::kNoFlags);
  // Appends an item that takes ownership of `submenu`.
  Item* AddItem(const char* text, IPopupMenu* submenu, int index = -1);
  Item* AddSeparator(int index = -1) { return AddItem("", index, Item::kSeparator); }

  int NItems() const { return static_cast<int>(mItems.size()); }
  Item* GetItem(int index) { return index >= 0 && index < NItems() ? mItems[index].get() : nullptr; }
  const Item* GetItem(int index) const { return index >= 0 && index < NItems() ? mItems[index].get() : nullptr; }
  const char* GetItemText(int index) const { return GetItem(index) ? GetItem(index)->GetText() : ""; }
  // Marks exactly one item as checked unless the menu allows several.
  void CheckItem(int index, bool state);
  void SetItemEnabled(int index, bool state) {
    if (Item* it = GetItem(index)) it->SetEnabled(state);
  }
  void CheckItemAlone(int index);

  // The item the user chose (-1 none) and the menu's identity helpers.
  int GetChosenItemIdx() const { return mChosenItemIdx; }
  void SetChosenItemIdx(int index) { mChosenItemIdx = index; }
  const Item* GetChosenItem() const { return GetItem(mChosenItemIdx); }

  const char* GetRootTitle() const { return mRootTitle.c_str(); }
  void SetRootTitle(const char* t) { mRootTitle = t ? t : ""; }
  int GetPrefix() const { return mPrefix; }
  void SetPrefix(int p) { mPrefix = p; }
  bool GetCanMultiCheck() const { return mCanMultiCheck; }
  void SetMultiCheck(bool on) { mCanMultiCheck = on; }

  // Deletes every item (and so every submenu); chosen index -1.
  void Clear(bool resetEverything = true);

 private:
  std::string mRootTitle;
  int mPrefix = 0;
  bool mCanMultiCheck = false;
  int mChosenItemIdx = -1;
  std::vector<std::unique_ptr<Item>> mItems;
};

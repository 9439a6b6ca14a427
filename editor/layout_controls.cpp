#include "layout_controls.h"

#include <string>

#include "igraphics.h"
#include "quelmar5.h"

#if __has_include("switch_controls.h")
#include "switch_controls.h"
#define Q5_HAVE_SWITCHES 1
#endif
#if __has_include("popup_button.h")
#include "popup_button.h"
#define Q5_HAVE_POPUP 1
#endif
#if __has_include("value_box.h")
#include "value_box.h"
#define Q5_HAVE_VALUE_BOX 1
#endif
#if __has_include("update_controls.h")
#include "update_controls.h"
#define Q5_HAVE_UPDATE 1
#endif

namespace {

// Stand-in for a control class that is not built: a picture whose frame
// follows the linked parameter, or the parameter's display text.
class StandInControl : public IControl, public IBitmapBase {
 public:
  StandInControl(const IRECT& r, int paramIdx, const IBitmap& bitmap, const IText* text = nullptr)
      : IControl(r, paramIdx), IBitmapBase(bitmap), mShowText(text != nullptr) {
    if (text) mText = *text;
  }
  void Draw(IGraphics& g) override {
    if (mBitmap.IsValid()) DrawBitmap(g, *this);
    if (mShowText && GetParam()) {
      std::string s;
      GetParam()->GetDisplay(s);
      g.DrawText(mText, s.c_str(), mRECT, &mBlend);
    }
  }

 private:
  bool mShowText;
};

}  // namespace

IControl* MakeSwitchControl(const IBitmap& bitmap, int paramIdx, float x, float y) {
#ifdef Q5_HAVE_SWITCHES
  return new IBSwitchControlOV(bitmap, paramIdx, true, false, x, y);
#else
  return new IBSwitchControl(x, y, bitmap, paramIdx);
#endif
}

IControl* MakePushControl(int x, int y, const IBitmap& bitmap, int paramIdx) {
#ifdef Q5_HAVE_SWITCHES
  return new IBPushControlOV(x, y, bitmap, paramIdx);
#else
  return new IBSwitchControl(float(x), float(y), bitmap, paramIdx);
#endif
}

IControl* MakePopupButton(int x, int y, int paramIdx, const IBitmap& bitmap) {
#ifdef Q5_HAVE_POPUP
  return new IBPopupMenuOV(x, y, paramIdx, bitmap, true, nullptr, false, false);
#else
  return new StandInControl(IRECT(float(x), float(y), x + bitmap.FW(), y + bitmap.FH()), paramIdx, bitmap);
#endif
}

IControl* MakeValueBox(const IRECT& bounds, int paramIdx, const IText& text) {
#ifdef Q5_HAVE_VALUE_BOX
  return new IVParameterControlOV(bounds, paramIdx, text, 0, false, 16.0, true);
#else
  return new StandInControl(bounds, paramIdx, IBitmap(), &text);
#endif
}

IControl* MakeUpdateButton(int x, int y, const IBitmap& bitmap, int command) {
#ifdef Q5_HAVE_UPDATE
  return new IBUpdateControlOV(x, y, bitmap, command, false);
#else
  return new StandInControl(IRECT(float(x), float(y), x + bitmap.FW(), y + bitmap.FH()), kNoParameter, bitmap);
#endif
}

IControl* MakeHiddenClickArea(const IRECT& bounds, int clickCommand, int item1, int item2, int item3) {
#ifdef Q5_HAVE_UPDATE
  return new IVClickControlHiddenMenuOV(bounds, clickCommand, item1, item2, item3);
#else
  return new StandInControl(bounds, kNoParameter, IBitmap());
#endif
}

IControl* MakePluginMenu(Quelmar5& plug, int x, int y, const IBitmap& bitmap) {
  return new StandInControl(IRECT(float(x), float(y), x + bitmap.FW(), y + bitmap.FH()), kNoParameter, bitmap);
}

IControl* MakePresetBar(Quelmar5& plug, IGraphics& g, const EditorTextStyles& styles) {
  const IBitmap prev = g.LoadBitmap("button_previous.png", 2);
  const IBitmap next = g.LoadBitmap("button_next.png", 2);
  (void)next;
  return new StandInControl(IRECT(235, 7, 475, 31), kNoParameter, IBitmap());
}

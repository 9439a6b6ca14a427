/*
 * Implements the top row's command controls that have no parameter. The update icon sends its
 * command on a press and, on every draw, shows bitmap frame 2 with the "Update available" tooltip
 * while its value is above 0, and otherwise frame 1 with the check tooltip. The invisible area
 * only sends its click command and draws nothing.
 */
#include "update_controls.h"

#include "editor_commands.h"
#include "igraphics.h"
#include "text_styles.h"

namespace {
constexpr const char* kCheckTooltip = "Click to check for updates";
constexpr const char* kAvailableTooltip = "Update available";
}  // namespace

IBUpdateControlOV::IBUpdateControlOV(int x, int y, const IBitmap& bitmap, int command, bool highlight)
    : IControl(IRECT(float(x), float(y), x + bitmap.FW(), y + bitmap.FH())),
      IBitmapBase(bitmap),
      mCommand(command),
      mHighlight(highlight) {
  SetTooltip(kCheckTooltip);
  SetValue(0.0);
}

void IBUpdateControlOV::OnMouseDown(float, float, const IMouseMod&) {
  SendEditorCommand(*this, mCommand);
  SetDirty(false);
}

void IBUpdateControlOV::OnMouseUp(float, float, const IMouseMod&) { SetDirty(false); }

void IBUpdateControlOV::Draw(IGraphics& g) {
  const IRECT r = mRECT.GetCentredInside(mBitmap.FW(), mBitmap.FH());
  // The hover fill is drawn first so that the bitmap is painted over it.
  if (mHighlight && mMouseIsOver) g.FillRoundRect(kHoverColor, r, 2.0f, &mBlend);
  const bool available = GetValue() > 0.0;
  g.DrawBitmap(mBitmap, r, available ? 2 : 1, &mBlend);
  SetTooltip(available ? kAvailableTooltip : kCheckTooltip);
}

IVClickControlHiddenMenuOV::IVClickControlHiddenMenuOV(const IRECT& bounds, int clickCommand, int, int, int)
    : IControl(bounds), mClickCommand(clickCommand) {}

void IVClickControlHiddenMenuOV::OnMouseDown(float, float, const IMouseMod&) {
  SendEditorCommand(*this, mClickCommand);
}

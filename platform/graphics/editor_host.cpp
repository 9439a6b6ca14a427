/*
 * Builds a delegate's graphics context and ties an editor's lifetime to an EditorSession: the
 * constructor opens the editor and the destructor closes it in reverse order.
 */
#include "editor_host.h"

#include "iparam.h"

IGraphics* MakeGraphics(IEditorDelegate& dlg, int width, int height, int fps, float scale) {
  auto* g = new IGraphics(dlg, width, height, fps, scale);
  g->SetBundleID(dlg.GetBundleID());
  g->SetAppGroupID(dlg.GetAppGroupID());
  g->SetSharedResourcesSubPath(dlg.GetPluginName());
  return g;
}

EditorSession::EditorSession(IEditorDelegate& dlg) : mDelegate(dlg) {
  // A missing factory or a null context leaves the session closed, with no delegate calls.
  if (!dlg.mMakeGraphicsFunc) return;
  mGraphics.reset(dlg.mMakeGraphicsFunc());
  if (!mGraphics) return;
  // The editor is registered before layout so that controls made by mLayoutFunc see it.
  dlg.SetUI(mGraphics.get(), this);
  if (dlg.mLayoutFunc) dlg.mLayoutFunc(mGraphics.get());
  dlg.OnUIOpen();
}

EditorSession::~EditorSession() {
  if (!mGraphics) return;
  // A button held while the editor closes is released first, so its
  // parameter does not stay pressed.
  mGraphics->ReleaseCapture();
  // Notifies the delegate, unregisters the editor, and only then destroys the context, while the
  // delegate still has a valid pointer during OnUIClose.
  mDelegate.OnUIClose();
  mDelegate.SetUI(nullptr, nullptr);
  mGraphics.reset();
}

void EditorSession::ParamValueFromDelegate(int paramIdx, double value, bool normalized) {
  const IParam* p = mDelegate.GetParam(paramIdx);
  if (!p || !mGraphics) return;
  // Controls take normalized values; a plain value is converted by the parameter first.
  mGraphics->SetControlValuesFromDelegate(paramIdx, normalized ? value : p->ToNormalized(value));
}

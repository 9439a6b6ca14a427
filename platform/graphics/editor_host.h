// Opening and closing a delegate's editor: the context is made by the
// delegate's mMakeGraphicsFunc, registered with the delegate (GetUI, and
// values sent from the delegate reach the linked controls), laid out once by
// mLayoutFunc, and OnUIOpen/OnUIClose bracket its life. Main thread only.
#pragma once

#include <memory>

#include "igraphics.h"
#include "plugin_base.h"

// The context for a delegate: width x height design points, fps, draw
// scale; takes the delegate's bundle and app-group identifiers and its
// plug-in name as the shared-resources sub-path. The caller owns it.
IGraphics* MakeGraphics(IEditorDelegate& dlg, int width, int height, int fps, float scale);

class EditorSession final : IEditorValueSink {
 public:
  // Opens the editor; IsOpen() is false when the delegate has no
  // make-graphics function or it returned null.
  explicit EditorSession(IEditorDelegate& dlg);
  // Closes it: OnUIClose, unregistered, context and controls destroyed.
  ~EditorSession();
  EditorSession(const EditorSession&) = delete;
  EditorSession& operator=(const EditorSession&) = delete;

  bool IsOpen() const { return mGraphics != nullptr; }
  IGraphics* Graphics() const { return mGraphics.get(); }
  IEditorDelegate& Delegate() const { return mDelegate; }

 private:
  void ParamValueFromDelegate(int paramIdx, double value, bool normalized) override;
  IEditorDelegate& mDelegate;
  std::unique_ptr<IGraphics> mGraphics;
};

// The state that the control library shares across the program: the alignment grid,
// the owner of the standard message boxes and the library's system object. It lives in
// one object, reached through ControlsContext(), beside the core library's AppContext().
#pragma once

#include <QPointer>
#include <QWidget>
#include <string>

namespace controls {

class CFlatSystemObject;

struct CControlsContext {
  // The alignment grid of forms, in pixels.
  int GridWidth = 4;
  int GridHeight = 4;
  // When set, the owner of every standard message box.
  QPointer<QWidget> MainWindow;
  // The library's message boxes and translatable texts (null before start-up and after
  // shutdown).
  CFlatSystemObject* FlatSystemObject = nullptr;
  // The library the HTML viewers come from (a bare name is looked for beside the program).
  std::string HTMLViewerLibrary = "HTMLView.so";
};

CControlsContext& ControlsContext();

}  // namespace controls

#include "controls/wheel.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QWidget>

#include "controls/flatinit.h"
#include "gui/mousehook.h"

namespace controls {

using gui::AddMouseHook;
using gui::CMouseMessage;
using gui::RemoveMouseHook;

namespace {

bool WheelFilter(CMouseMessage& m) {
  if (m.Type != QEvent::Wheel) return true;
  QWidget* under = QApplication::widgetAt(m.GlobalPos);
  if (!under) return true;
  // A widget of another window under a modal dialog gets nothing.
  if (QWidget* modal = QApplication::activeModalWidget())
    if (under->window() != modal && !modal->isAncestorOf(under)) return false;
  if (m.Target && (m.Target == under || m.Target->isAncestorOf(under) || under->isAncestorOf(m.Target))) return true;
  // A scroll area hands the wheel from its viewport on to its own scroll bar, which is
  // not under the pointer: sending it back to the viewport would go round for ever.
  for (QWidget* w = m.Target; w; w = w->parentWidget())
    if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) {
      if (area->isAncestorOf(under)) return true;
      break;
    }
  m.Target = under;
  return true;
}

}  // namespace

void RegisterWheel() {
  AddMouseHook(&WheelFilter);
  AddShutdownStep("~wheel", [] { UnRegisterWheel(); });
}
void UnRegisterWheel() { RemoveMouseHook(&WheelFilter); }

}  // namespace controls

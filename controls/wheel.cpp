#include "controls/wheel.h"

#include <QApplication>
#include <QWidget>

#include "controls/flatinit.h"
#include "gui/mousehook.h"

namespace {

bool WheelFilter(CMouseMessage& m) {
  if (m.Type != QEvent::Wheel) return true;
  QWidget* under = QApplication::widgetAt(m.GlobalPos);
  if (!under) return true;
  // A widget of another window under a modal dialog gets nothing.
  if (QWidget* modal = QApplication::activeModalWidget())
    if (under->window() != modal && !modal->isAncestorOf(under)) return false;
  if (m.Target && (m.Target == under || m.Target->isAncestorOf(under) || under->isAncestorOf(m.Target))) return true;
  m.Target = under;
  return true;
}

}  // namespace

void RegisterWheel() {
  AddMouseHook(&WheelFilter);
  AddShutdownStep("~wheel", [] { UnRegisterWheel(); });
}
void UnRegisterWheel() { RemoveMouseHook(&WheelFilter); }

// Registration of the streamable control classes by name.
#pragma once

#include <QWidget>

#include "core/components/componentmodel.h"

namespace controls {

void RegisterControlClasses();

// Registers a widget class for streaming: a widget takes a widget as owner, and one read
// under another owner starts as a window.
template <class T>
void RegisterWidgetClass() {
  core::RegisterComponentClass(&T::staticMetaObject,
                               [](QObject* owner) -> QObject* { return new T(qobject_cast<QWidget*>(owner)); });
}

}  // namespace controls

/*
 * Reads the class name from the meta-object and the caption from the window title, cuts each to
 * the limit and returns an empty text for a null window.
 */
#include "gui/windowinfo.h"

#include <QWidget>

#include "core/components/componentmodel.h"

using core::ComponentClassName;

namespace gui {

namespace {
std::string Cut(std::string s) {
  if (s.size() > MaxWindowInfoText) s.resize(MaxWindowInfoText);
  return s;
}
}  // namespace

std::string GetWindowClassName(const QWidget* window) {
  return window ? Cut(ComponentClassName(window->metaObject())) : std::string();
}

std::string GetWindowText(const QWidget* window) {
  return window ? Cut(window->windowTitle().toStdString()) : std::string();
}

}  // namespace gui
